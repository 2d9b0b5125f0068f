#pragma once
// Shared by the interface tests: the Qt application (offscreen without an X display), a clock
// the tests move by hand for the views' delayed work, and synthetic input events.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "player/PlayerTestSupport.h"
#include "ui/DelayScheduler.h"

namespace zv::test {

inline QApplication& uiApp() {
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return guiApp();
}

// Delayed work that runs only when the test advances the clock.
class ManualClock {
  public:
    DelayScheduler scheduler() {
        return [this](double seconds, std::function<void()> task) -> std::function<void()> {
            auto entry = std::make_shared<Entry>(Entry{now_ + seconds, std::move(task)});
            entries_.push_back(entry);
            return [entry] { entry->cancelled = true; };
        };
    }
    // Moves time on, running every task that falls due, in order of due time.
    void advance(double seconds) {
        const double until = now_ + seconds;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (auto& e : entries_)
                if (!e->cancelled && !e->fired && e->due <= until && (!next || e->due < next->due))
                    next = e;
            if (!next) break;
            now_ = next->due;
            next->fired = true;
            next->task();
        }
        now_ = until;
    }
    int pending() const {
        return int(std::count_if(entries_.begin(), entries_.end(),
                                 [](auto& e) { return !e->cancelled && !e->fired; }));
    }

  private:
    struct Entry {
        double due;
        std::function<void()> task;
        bool cancelled = false;
        bool fired = false;
    };
    double now_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

inline void sendKey(QWidget& target, int key, const QString& text = {},
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&target, &press);
}

// A mouse wheel notch as X11 sends it: no phase, angle delta 120 a notch. Qt counts up and left
// as positive.
inline void sendWheel(QWidget& target, QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase,
                      QPoint pixels = {}) {
    const QPointF at(target.width() / 2.0, target.height() / 2.0);
    QWheelEvent wheel(at, target.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      phase, false);
    QApplication::sendEvent(&target, &wheel);
}

inline void sendMouse(QWidget& target, QEvent::Type type, QPointF at,
                      Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, at, target.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

}  // namespace zv::test

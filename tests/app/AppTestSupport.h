#pragma once
// Shared by the application tests: one QApplication, an AppDelegate per test, and stand-ins for
// the person at the panels and alerts (answers queued by the test, alerts recorded).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QThread>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/FilePanels.h"
#include "app/MovieSave.h"
#include "app/Translations.h"
#include "platform/desktop/QtMainQueueBridge.h"
#include "platform/dispatch/MainQueue.h"

namespace zv::test {

inline QApplication& appForTests() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // What the viewer remembers goes to a folder of the test run's own, not the user's.
    static const std::string config = [] {
        std::string folder = "/tmp/zv-app-tests-config-XXXXXX";
        return mkdtemp(folder.data()) ? folder : std::string("/tmp");
    }();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        // As the program entry does: the players' reports reach this thread through Qt's loop.
        platform::MainQueue::setMainThread();
        platform::MainQueue::installBridge(std::make_shared<platform::QtMainQueueBridge>());
        QApplication::setQuitOnLastWindowClosed(false);
        installTranslations(QStringLiteral("en"));
        return a;
    }();
    return *app;
}

// The main queue runs on Qt's event loop, as the program entry sets it up: what the players
// deliver to the main thread (opened, failed, finished) arrives while a test spins the loop.
inline void useQtMainQueue() {
    static const bool installed = [] {
        platform::MainQueue::setMainThread();
        platform::MainQueue::installBridge(std::make_shared<platform::QtMainQueueBridge>());
        return true;
    }();
    (void)installed;
}

// Runs the event loop until `done` holds or `seconds` pass; the last value of `done`.
inline bool spinUntil(const std::function<bool()>& done, double seconds = 10) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lets deleteLater() and queued calls run.
inline void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A picture file of the given size with some structure in it.
inline bool writePicture(const QString& path, int w, int h, const char* format = "png") {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 90));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, w / 2, h / 2), QColor(200, 40, 40));
    painter.end();
    return image.save(path, format);
}

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        appForTests();
        delegate_ = std::make_unique<AppDelegate>();
        AppDelegate::setShared(delegate_.get());
        Dialog::setResponder([this](const QString& text, const QStringList& buttons) {
            alerts.push_back(text);
            if (alertAnswers.empty()) return 0;
            const int answer = alertAnswers.front();
            alertAnswers.pop_front();
            return std::min(answer, static_cast<int>(buttons.size()) - 1);
        });
        FilePanels::setChooser([this](FilePanels::Kind kind, const QString& proposed) {
            panels.push_back({kind, proposed});
            if (panelAnswers.empty()) return QString();
            QString answer = panelAnswers.front();
            panelAnswers.pop_front();
            return answer;
        });
    }
    void TearDown() override {
        if (AppWindow* window = delegate_->window()) {
            delegate_->movieSave().cancelAndWait();
            window->close();
        }
        settle();
        Dialog::setResponder({});
        FilePanels::setChooser({});
        delegate_.reset();
        settle();
    }

    AppDelegate& delegate() { return *delegate_; }

    struct Panel {
        FilePanels::Kind kind;
        QString proposedName;
    };
    QStringList alerts;                // texts of the alerts shown, in order
    std::deque<int> alertAnswers;      // button index per alert (0 when none is queued)
    std::deque<QString> panelAnswers;  // path per panel ("" cancels; none queued cancels)
    std::vector<Panel> panels;

  private:
    std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace zv::test

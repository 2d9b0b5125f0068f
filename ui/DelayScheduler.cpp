/*
 * Wraps a single-shot QTimer, owned by the application object, in a start function that hands back
 * its own cancel function.
 */
#include "ui/DelayScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace zv {

DelayScheduler mainThreadDelayScheduler() {
    return [](double seconds, std::function<void()> task) -> std::function<void()> {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, task = std::move(task)] {
            timer->deleteLater();
            task();
        });
        timer->start(int(seconds * 1000));
        // Becomes null once the timer is deleted, so cancelling late or twice touches no freed
        // memory.
        QPointer<QTimer> guard(timer);
        return [guard] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    };
}

}  // namespace zv

#include "platform/desktop/QtMainQueueBridge.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace zv::platform {

namespace {
// QTimer counts milliseconds in an int; "the distant future" of a parked timer is clamped to
// about 24 days, which no playback session outlives.
constexpr double kMaxDelaySeconds = 2'000'000.0;
}  // namespace

QtMainQueueBridge::QtMainQueueBridge() : context_(new QObject()) {}

QtMainQueueBridge::~QtMainQueueBridge() {
    QObject* context;
    {
        std::lock_guard lock(mutex_);
        context = context_;
        context_ = nullptr;
        timers_.clear();
    }
    delete context;  // drops the queued calls and the timers aimed at it
}

void QtMainQueueBridge::post(std::function<void()> task) {
    if (!task) return;
    std::lock_guard lock(mutex_);
    if (!context_) return;
    // Queued even on the GUI thread: post always runs after the tasks already queued.
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void QtMainQueueBridge::wake() {
    // Qt's loop wakes by itself for posted events and timers.
}

MainQueueBridge::TimerId QtMainQueueBridge::scheduleTimer(double delaySeconds,
                                                          std::function<void()> fire) {
    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = nextTimerId_++;
        timers_[id] = std::move(fire);
    }
    const double seconds = std::clamp(delaySeconds, 0.0, kMaxDelaySeconds);
    const auto delay = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0 + 0.5));
    // QTimer must be started in the GUI thread; a queued task gets it there.
    post([this, id, delay] {
        std::lock_guard lock(mutex_);
        if (!context_ || !timers_.count(id)) return;
        QTimer::singleShot(delay, context_, [this, id] { fireTimer(id); });
    });
    return id;
}

void QtMainQueueBridge::cancelTimer(TimerId id) {
    // The QTimer itself still fires once, finds nothing and does nothing.
    std::lock_guard lock(mutex_);
    timers_.erase(id);
}

void QtMainQueueBridge::fireTimer(TimerId id) {
    std::function<void()> fire;
    {
        std::lock_guard lock(mutex_);
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        fire = std::move(it->second);
        timers_.erase(it);
    }
    fire();
}

}  // namespace zv::platform

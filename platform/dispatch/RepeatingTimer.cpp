/*
 * Keeps a chain of one-shot main-queue timers going: when a firing runs it schedules its
 * successor, then calls the callback. Public calls change the shared state under its mutex and
 * take out the old timer id or the callback, then cancel or call after unlocking. Each reschedule
 * or park bumps the generation, which disarms firings already on their way.
 */
#include "platform/dispatch/RepeatingTimer.h"

#include <mutex>
#include <utility>

#include "platform/dispatch/MainQueue.h"

namespace zv::platform {

struct RepeatingTimer::State : std::enable_shared_from_this<RepeatingTimer::State> {
    std::mutex mutex;  // guards every field below
    double intervalSeconds = 0;
    std::shared_ptr<std::function<void()>> callback;  // null once invalidated
    MainQueueBridge::TimerId pending = MainQueueBridge::kNoTimer;
    uint64_t generation = 0;  // bumped by every reschedule; a firing of an older one is ignored
    bool paused = false;

    // Replaces the pending firing with one `delay` from now. Called with the lock held; the old
    // timer id is returned so that it is cancelled after the lock is released.
    MainQueueBridge::TimerId reschedule_Locked(double delay) {
        const auto old = pending;
        pending = MainQueueBridge::kNoTimer;
        paused = false;
        // If the pending firing carries 3 and fire() moves the generation to 4, a firing of 3 that
        // was waiting for the mutex finds 3 != 4 and returns.
        const uint64_t gen = ++generation;
        // A weak pointer, so a scheduled firing does not keep the state alive once its timer is
        // gone.
        std::weak_ptr<State> weak = shared_from_this();
        pending = MainQueue::scheduleTimer(delay, [weak, gen] {
            if (auto s = weak.lock()) s->fired(gen);
        });
        return old;
    }

    // Leaves nothing scheduled but keeps the callback, so a later reschedule can restart the
    // timer.
    MainQueueBridge::TimerId park_Locked() {
        const auto old = pending;
        pending = MainQueueBridge::kNoTimer;
        ++generation;
        paused = true;
        return old;
    }

    void fired(uint64_t gen) {
        std::shared_ptr<std::function<void()>> cb;
        {
            std::lock_guard lock(mutex);
            if (gen != generation || !callback) return;
            pending = MainQueueBridge::kNoTimer;
            // The copy keeps the function alive if the callback invalidates its own timer while
            // running.
            cb = callback;
            // Returns no id to cancel, since pending was cleared above. Rescheduling before the
            // call lets the callback's own pause or new delay win.
            reschedule_Locked(intervalSeconds);
        }
        (*cb)();
    }
};

namespace {
void cancel(MainQueueBridge::TimerId id) {
    if (id != MainQueueBridge::kNoTimer) MainQueue::cancelTimer(id);
}
}  // namespace

RepeatingTimer::RepeatingTimer(double intervalSeconds, std::function<void()> fire)
    : state_(std::make_shared<State>()) {
    // The first scheduling needs shared_from_this(), which works only once make_shared owns the
    // state.
    std::lock_guard lock(state_->mutex);
    state_->intervalSeconds = intervalSeconds > 0 ? intervalSeconds : 0.0;
    state_->callback = std::make_shared<std::function<void()>>(std::move(fire));
    state_->reschedule_Locked(state_->intervalSeconds);
}

RepeatingTimer::~RepeatingTimer() { invalidate(); }

double RepeatingTimer::interval() const {
    std::lock_guard lock(state_->mutex);
    return state_->intervalSeconds;
}

void RepeatingTimer::fire() {
    std::shared_ptr<std::function<void()>> cb;
    MainQueueBridge::TimerId old;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->callback) return;
        cb = state_->callback;
        old = state_->reschedule_Locked(state_->intervalSeconds);
    }
    cancel(old);
    (*cb)();
}

void RepeatingTimer::setNextFireAfter(double seconds) {
    MainQueueBridge::TimerId old;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->callback) return;
        old = state_->reschedule_Locked(seconds);
    }
    cancel(old);
}

void RepeatingTimer::pause() {
    MainQueueBridge::TimerId old;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->callback) return;
        old = state_->park_Locked();
    }
    cancel(old);
}

void RepeatingTimer::invalidate() {
    MainQueueBridge::TimerId old;
    std::shared_ptr<std::function<void()>> dropped;  // released outside the lock
    {
        std::lock_guard lock(state_->mutex);
        dropped = std::move(state_->callback);
        // The timer also counts as paused from here on.
        old = state_->park_Locked();
    }
    cancel(old);
}

bool RepeatingTimer::isValid() const {
    std::lock_guard lock(state_->mutex);
    return state_->callback != nullptr;
}

bool RepeatingTimer::isPaused() const {
    std::lock_guard lock(state_->mutex);
    return state_->paused;
}

}  // namespace zv::platform

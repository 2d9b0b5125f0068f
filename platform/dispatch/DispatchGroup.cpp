/*
 * Counts outstanding work and releases waiters and callbacks when the count returns to zero.
 * notify() either parks a callback while work is outstanding or hands it over at once, deciding
 * under the same lock that leave() uses, so a callback cannot slip in between and be missed.
 */
#include "platform/dispatch/DispatchGroup.h"

#include <chrono>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/OperationQueue.h"

namespace zv::platform {

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

bool DispatchGroup::leave() {
    std::vector<Pending> ready;
    {
        std::lock_guard lock(mutex_);
        if (count_ == 0) return false;
        // Swapping empties the list, so a callback runs for one drain only, even if the group is
        // entered again later.
        if (--count_ == 0) ready.swap(notifications_);
        // Under the lock: a waiter may destroy the group as soon as it sees the count at zero.
        cv_.notify_all();
    }
    for (auto& pending : ready) dispatch(std::move(pending));
    return true;
}

void DispatchGroup::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return count_ == 0; });
}

bool DispatchGroup::waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(seconds > 0 ? seconds : 0.0),
                        [this] { return count_ == 0; });
}

void DispatchGroup::notify(std::function<void()> fn, std::shared_ptr<OperationQueue> queue) {
    if (!fn) return;
    Pending pending{std::move(fn), std::move(queue)};
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.push_back(std::move(pending));
            return;
        }
    }
    dispatch(std::move(pending));
}

void DispatchGroup::async(const std::shared_ptr<OperationQueue>& queue, std::function<void()> fn) {
    enter();
    // The operation keeps a plain pointer to the group, which therefore has to stay alive until
    // the operation has left.
    queue->addOperation([this, fn = std::move(fn)] {
        if (fn) fn();
        leave();
    });
}

void DispatchGroup::dispatch(Pending pending) {
    if (pending.queue) {
        pending.queue->addOperation(std::move(pending.fn));
    } else {
        MainQueue::post(std::move(pending.fn));
    }
}

}  // namespace zv::platform

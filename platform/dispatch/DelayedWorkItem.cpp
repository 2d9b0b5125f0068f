/*
 * Runs a piece of work once after a delay unless it is cancelled first. Without a queue the delay
 * is a main-queue timer; with one, a detached thread sleeps and then enqueues the work. Both paths
 * end in runIfPending(), which competes with cancel() to move state_ away from pending, and only
 * the winner acts.
 */
#include "platform/dispatch/DelayedWorkItem.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/ThreadName.h"

namespace zv::platform {

std::shared_ptr<DelayedWorkItem> DelayedWorkItem::schedule(double delaySeconds,
                                                           std::function<void()> work,
                                                           std::shared_ptr<OperationQueue> queue) {
    auto item =
        std::shared_ptr<DelayedWorkItem>(new DelayedWorkItem(std::move(work), std::move(queue)));
    item->start(delaySeconds);
    return item;
}

DelayedWorkItem::DelayedWorkItem(std::function<void()> work, std::shared_ptr<OperationQueue> queue)
    : work_(std::move(work)), queue_(std::move(queue)) {}

void DelayedWorkItem::start(double delaySeconds) {
    // The timer callback or thread holds this reference, so the item lives on when the caller
    // drops its handle.
    auto self = shared_from_this();
    if (!queue_) {
        timer_.store(MainQueue::scheduleTimer(delaySeconds, [self] { self->runIfPending(); }),
                     std::memory_order_release);
        return;
    }
    std::thread([self, delaySeconds] { self->waitThenEnqueue(delaySeconds); }).detach();
}

void DelayedWorkItem::waitThenEnqueue(double delaySeconds) {
    setCurrentThreadName("DelayedWorkItem");
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(delaySeconds > 0 ? delaySeconds : 0.0));
    {
        std::unique_lock lock(mutex_);
        // The predicate absorbs spurious wake-ups, so the wait ends at the due time or on a
        // cancel.
        wakeCv_.wait_until(lock, due, [this] { return state_.load() != State::pending; });
    }
    if (state_.load() != State::pending) return;
    auto self = shared_from_this();
    // The item is still pending while it sits in the queue, so cancel() can win until the
    // operation actually starts.
    queue_->addOperation([self] { self->runIfPending(); });
}

void DelayedWorkItem::runIfPending() {
    auto expected = State::pending;
    if (!state_.compare_exchange_strong(expected, State::started)) return;
    auto work = std::move(work_);
    if (work) work();
}

bool DelayedWorkItem::cancel() {
    auto expected = State::pending;
    if (!state_.compare_exchange_strong(expected, State::cancelled)) return false;
    {
        // Without this empty lock the notify could fall between the delay thread's check of state_
        // and its going to sleep, and the thread would then sleep out the full delay.
        std::lock_guard lock(mutex_);  // the delay thread is either before its check or waiting
    }
    wakeCv_.notify_all();
    const auto timer = timer_.load(std::memory_order_acquire);
    if (timer != MainQueueBridge::kNoTimer) MainQueue::cancelTimer(timer);
    // work_ is not touched here: a timer callback may still be on its way and only it or the
    // destructor may release the block without a race.
    return true;
}

}  // namespace zv::platform

/*
 * Runs posted tasks and due timers on the thread inside runLoop(), which run(), runFor() and
 * runUntil() enter with different deadlines and predicates. Other threads change the queues or
 * flags under the mutex and then notify the condition variable. Timers sit in two maps kept in
 * step: one ordered by due time for the loop, one by id for cancelling.
 */
#include "platform/dispatch/RunLoop.h"

#include "platform/dispatch/MainQueue.h"

namespace zv::platform {

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // never destroyed; see the header
    return *loop;
}

void RunLoop::post(std::function<void()> task) {
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

void RunLoop::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

MainQueueBridge::TimerId RunLoop::scheduleTimer(double delaySeconds, std::function<void()> fire) {
    const auto delay = std::chrono::duration<double>(delaySeconds > 0 ? delaySeconds : 0.0);
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(delay);
    TimerId id;
    {
        std::lock_guard lock(mutex_);
        id = nextTimerId_++;
        timers_.emplace(std::make_pair(due, id), std::move(fire));
        timerDue_.emplace(id, due);
    }
    cv_.notify_all();
    return id;
}

void RunLoop::cancelTimer(TimerId id) {
    std::function<void()> dropped;  // released outside the lock: captures may post or cancel
    std::lock_guard lock(mutex_);
    auto it = timerDue_.find(id);
    // A timer that was taken out to run, or already cancelled, is no longer listed, so cancelling
    // it does nothing.
    if (it == timerDue_.end()) return;
    auto timer = timers_.find(std::make_pair(it->second, id));
    if (timer != timers_.end()) {
        dropped = std::move(timer->second);
        timers_.erase(timer);
    }
    timerDue_.erase(it);
}

void RunLoop::run() { runLoop(Clock::time_point::max(), nullptr); }

void RunLoop::runFor(double seconds) {
    const auto limit = std::chrono::duration<double>(seconds > 0 ? seconds : 0.0);
    runLoop(Clock::now() + std::chrono::duration_cast<Clock::duration>(limit), nullptr);
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    const auto limit = std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0.0);
    return runLoop(Clock::now() + std::chrono::duration_cast<Clock::duration>(limit), &predicate);
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        // A stop with no loop running is dropped, so it cannot end a later run.
        if (runDepth_ == 0) return;
        stopRequested_ = true;
    }
    cv_.notify_all();
}

bool RunLoop::isRunning() const {
    std::lock_guard lock(mutex_);
    return runDepth_ > 0;
}

std::size_t RunLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    // A task or timer being run has already left its container and is not counted.
    return tasks_.size() + timers_.size();
}

bool RunLoop::runLoop(Clock::time_point deadline, const std::function<bool()>* predicate) {
    auto satisfied = [predicate] { return predicate && (*predicate)(); };
    // Only the process-wide loop is tied to the main thread; when refused, it runs nothing and
    // just reports the predicate.
    if (this == &main() && !MainQueue::setMainThread()) return satisfied();
    if (satisfied()) return true;

    std::unique_lock lock(mutex_);
    ++runDepth_;
    bool result = false;
    for (;;) {
        if (stopRequested_) {
            stopRequested_ = false;
            break;
        }
        // One due timer and one task per round, so neither can starve the other.
        std::function<void()> timer;
        std::function<void()> task;
        const auto now = Clock::now();
        if (!timers_.empty() && timers_.begin()->first.first <= now) {
            auto it = timers_.begin();
            timer = std::move(it->second);
            // The id is read through the iterator, so this must come before the erase below.
            timerDue_.erase(it->first.second);
            timers_.erase(it);
        }
        if (!tasks_.empty()) {
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        if (timer || task) {
            lock.unlock();
            if (timer) timer();
            // Cleared while unlocked, because destroying captures may call back into this loop.
            timer = nullptr;
            if (task) task();
            task = nullptr;
            result = satisfied();
            lock.lock();
            if (result) break;
            continue;
        }
        // Reached only when nothing was due, so with three tasks queued runFor(0) takes three
        // rounds before it ends here.
        if (now >= deadline) break;
        auto wakeAt = deadline;
        if (!timers_.empty() && timers_.begin()->first.first < wakeAt) {
            wakeAt = timers_.begin()->first.first;
        }
        // A wake() that came while tasks ran has no waiter to notify; the flag skips this wait so
        // it is not lost.
        if (woken_) {
            woken_ = false;
        } else if (wakeAt == Clock::time_point::max()) {
            cv_.wait(lock);
        } else {
            cv_.wait_until(lock, wakeAt);
        }
        woken_ = false;
        // Checked after each wait too, so wake() lets another thread have a changed condition
        // noticed without posting a task.
        if (predicate) {
            lock.unlock();
            result = satisfied();
            lock.lock();
            if (result) break;
        }
    }
    --runDepth_;
    return result;
}

}  // namespace zv::platform

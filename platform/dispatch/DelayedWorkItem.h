#pragma once
// Work that runs once after a delay, on the main queue or on an operation queue, and can be
// cancelled until the moment it starts.
//
// Threads: schedule and cancel may be called from any thread. The start/cancel race is decided by
// one atomic exchange on `state_`, so cancel() returning true means the work never runs. Work
// bound for an operation queue waits out its delay on a small thread of its own
// ("DelayedWorkItem"), which cancel() wakes at once.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/MainQueueBridge.h"

namespace zv::platform {

class OperationQueue;

class DelayedWorkItem : public std::enable_shared_from_this<DelayedWorkItem> {
  public:
    // Runs `work` about `delaySeconds` from now on `queue`, or on the main thread when `queue` is
    // null. The returned handle may be dropped: the work still runs.
    static std::shared_ptr<DelayedWorkItem> schedule(
        double delaySeconds, std::function<void()> work,
        std::shared_ptr<OperationQueue> queue = nullptr);

    // True when this call prevented the work from running; false when it already started or was
    // cancelled before.
    bool cancel();
    bool isCancelled() const { return state_.load(std::memory_order_acquire) == State::cancelled; }
    // True once the work has started.
    bool hasStarted() const { return state_.load(std::memory_order_acquire) == State::started; }

  private:
    enum class State { pending, started, cancelled };
    DelayedWorkItem(std::function<void()> work, std::shared_ptr<OperationQueue> queue);
    void start(double delaySeconds);
    void runIfPending();
    void waitThenEnqueue(double delaySeconds);

    std::atomic<State> state_{State::pending};  // written: cancel() or the start; read: all
    std::function<void()> work_;  // written: creation; run and released by whoever wins state_
    std::shared_ptr<OperationQueue> queue_;  // const after creation
    std::atomic<MainQueueBridge::TimerId> timer_{MainQueueBridge::kNoTimer};
    std::mutex mutex_;  // pairs with `wakeCv_` for the delay thread's wait on `state_`
    std::condition_variable wakeCv_;
};

}  // namespace zv::platform

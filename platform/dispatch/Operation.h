#pragma once
// A unit of work for an OperationQueue: a block plus the bookkeeping the queue needs
// (dependencies, cancellation, stack size, hints).
//
// Threads: any thread may create, configure, cancel and wait on an operation. The body runs on a
// thread of its own, made by the queue when the operation becomes ready. State changes are made by
// the owning queue under the queue's lock and published through atomics; the dependency lists are
// guarded by `mutex_`; `finishedCv_` wakes waitUntilFinished().
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zv::platform {

class OperationQueueImpl;

// Quality of service: a hint, stored and passed on; the values are fixed so they order by urgency.
enum class QualityOfService : int {
    userInteractive = 0x21,
    userInitiated = 0x19,
    utility = 0x11,
    background = 0x09,
    defaultService = -1,
};

// Relative order among ready operations of one queue: higher starts first, ties in added order.
enum class QueuePriority : int {
    veryLow = -8,
    low = -4,
    normal = 0,
    high = 4,
    veryHigh = 8,
};

class Operation : public std::enable_shared_from_this<Operation> {
  public:
    using Block = std::function<void(Operation&)>;

    // A block operation. The block receives its operation so that it can poll isCancelled().
    static std::shared_ptr<Operation> create(Block block);
    static std::shared_ptr<Operation> create(std::function<void()> block);

    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Sets the cancelled flag. A running body sees it through isCancelled(); an operation that has
    // not started never runs its body and is finished by its queue as soon as possible (its
    // dependencies are then ignored, so cancelling also unblocks waiters on it).
    void cancel();
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    bool isExecuting() const { return state() == State::executing; }
    bool isFinished() const { return state() == State::finished; }

    // Blocks until the operation has finished (run or cancelled). Never call it from the
    // operation's own body.
    void waitUntilFinished();
    // As above with a limit; true when finished.
    bool waitUntilFinishedFor(double seconds);

    // This operation starts only after `op` has finished (or was cancelled). Add dependencies
    // before the operation is added to a queue.
    void addDependency(const std::shared_ptr<Operation>& op);
    void removeDependency(const std::shared_ptr<Operation>& op);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    // Stack size of the thread that runs this operation, in bytes; 0 keeps the system default.
    // Threads that run FFmpeg code should pass their request through mediaThreadStackSize().
    // Takes effect only before the operation starts.
    void setStackSize(std::size_t bytes) { stackSize_.store(bytes, std::memory_order_relaxed); }
    std::size_t stackSize() const { return stackSize_.load(std::memory_order_relaxed); }

    void setQueuePriority(QueuePriority p) { priority_.store(p, std::memory_order_relaxed); }
    QueuePriority queuePriority() const { return priority_.load(std::memory_order_relaxed); }
    void setQualityOfService(QualityOfService q) { qos_.store(q, std::memory_order_relaxed); }
    QualityOfService qualityOfService() const { return qos_.load(std::memory_order_relaxed); }

    // The operation whose body is running on the calling thread, or null.
    static Operation* current();

  private:
    friend class OperationQueueImpl;
    enum class State { idle, queued, executing, finished };

    explicit Operation(Block block);
    State state() const { return state_.load(std::memory_order_acquire); }
    // True when every dependency has finished. Caller holds its queue's lock.
    bool dependenciesFinished() const;
    // Marks the operation finished, wakes its waiters and the queues of its dependents.
    void finish();
    void runBody();

    Block block_;  // written: creation; run and released by the running thread only
    std::atomic<State> state_{State::idle};  // written: owning queue under its lock; read: all
    std::atomic<bool> cancelled_{false};     // written: cancel(); read: all
    std::atomic<std::size_t> stackSize_{0};
    std::atomic<QueuePriority> priority_{QueuePriority::normal};
    std::atomic<QualityOfService> qos_{QualityOfService::defaultService};

    mutable std::mutex mutex_;  // guards every field below
    std::condition_variable finishedCv_;
    std::vector<std::shared_ptr<Operation>> dependencies_;
    std::vector<std::weak_ptr<Operation>> dependents_;
    // Set when added to a queue, cleared when finished: a waiting operation keeps its queue's
    // state alive, so dropping the queue object never strands it.
    std::shared_ptr<OperationQueueImpl> queue_;
};

}  // namespace zv::platform

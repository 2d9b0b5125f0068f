#include "platform/dispatch/Operation.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/dispatch/OperationQueueImpl.h"

namespace zv::platform {

namespace {
thread_local Operation* tCurrentOperation = nullptr;
}

std::shared_ptr<Operation> Operation::create(Block block) {
    return std::shared_ptr<Operation>(new Operation(std::move(block)));
}

std::shared_ptr<Operation> Operation::create(std::function<void()> block) {
    return create(Block([b = std::move(block)](Operation&) {
        if (b) b();
    }));
}

Operation::Operation(Block block) : block_(std::move(block)) {}

Operation::~Operation() = default;

Operation* Operation::current() { return tCurrentOperation; }

void Operation::cancel() {
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
    std::shared_ptr<OperationQueueImpl> queue;
    {
        std::lock_guard lock(mutex_);
        queue = queue_;
    }
    // A queued operation that has not started is finished by its queue right away.
    if (queue) queue->schedule();
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedCv_.wait(lock, [this] { return isFinished(); });
}

bool Operation::waitUntilFinishedFor(double seconds) {
    std::unique_lock lock(mutex_);
    return finishedCv_.wait_for(lock, std::chrono::duration<double>(seconds),
                                [this] { return isFinished(); });
}

void Operation::addDependency(const std::shared_ptr<Operation>& op) {
    if (!op || op.get() == this) return;
    {
        std::lock_guard lock(mutex_);
        if (std::find(dependencies_.begin(), dependencies_.end(), op) != dependencies_.end())
            return;
        dependencies_.push_back(op);
    }
    {
        std::lock_guard lock(op->mutex_);
        op->dependents_.push_back(weak_from_this());
    }
    // The dependency may have finished before it learnt about us: look again.
    if (op->isFinished()) {
        std::shared_ptr<OperationQueueImpl> queue;
        {
            std::lock_guard lock(mutex_);
            queue = queue_;
        }
        if (queue) queue->schedule();
    }
}

void Operation::removeDependency(const std::shared_ptr<Operation>& op) {
    std::shared_ptr<OperationQueueImpl> queue;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find(dependencies_.begin(), dependencies_.end(), op);
        if (it == dependencies_.end()) return;
        dependencies_.erase(it);
        queue = queue_;
    }
    if (queue) queue->schedule();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

bool Operation::dependenciesFinished() const {
    std::lock_guard lock(mutex_);
    return std::all_of(dependencies_.begin(), dependencies_.end(),
                       [](const auto& d) { return d->isFinished(); });
}

void Operation::runBody() {
    Operation* previous = tCurrentOperation;
    tCurrentOperation = this;
    if (!isCancelled() && block_) block_(*this);
    tCurrentOperation = previous;
    // The block's captures are released here, on the operation's thread, before anyone is told
    // that the operation finished.
    block_ = nullptr;
}

void Operation::finish() {
    // Still set for an operation that finished cancelled without running.
    Block dropped = std::move(block_);
    std::shared_ptr<OperationQueueImpl> ownQueue;  // released last, outside the lock
    std::vector<std::weak_ptr<Operation>> dependents;
    {
        // Taking the lock orders the state change (made by the queue) before a waiter's check.
        std::lock_guard lock(mutex_);
        dependents = dependents_;
        ownQueue = std::move(queue_);
    }
    finishedCv_.notify_all();
    for (auto& weak : dependents) {
        auto dependent = weak.lock();
        if (!dependent) continue;
        std::shared_ptr<OperationQueueImpl> queue;
        {
            std::lock_guard lock(dependent->mutex_);
            queue = dependent->queue_;
        }
        if (queue) queue->schedule();
    }
}

}  // namespace zv::platform

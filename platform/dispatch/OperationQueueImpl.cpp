/*
 * Moves operations from queued to executing to finished and gives each one that is started a
 * detached thread. Adding, widening, cancelling and ending all lead to schedule(), which picks
 * work under `mutex_` and acts on it after unlocking; a thread ends in operationEnded(), which
 * frees its slot and schedules again. Where both locks are needed, the queue's is taken before the
 * operation's, and that order must be kept to avoid deadlock.
 */
#include "platform/dispatch/OperationQueueImpl.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "platform/dispatch/ThreadName.h"

namespace zv::platform {

namespace {

thread_local std::string tCurrentQueueName;

// What a new thread needs, allocated by launch() and deleted by threadMain(). Its references keep
// the queue state and the operation alive while the thread uses them.
struct ThreadStart {
    std::shared_ptr<OperationQueueImpl> queue;
    std::shared_ptr<Operation> op;
    std::string threadName;
};

// A stack size the system accepts: at least PTHREAD_STACK_MIN, whole pages.
std::size_t acceptableStackSize(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    bytes = std::max<std::size_t>(bytes, PTHREAD_STACK_MIN);
    // Rounds up to a page multiple: with 4096-byte pages, 200000 becomes 49 pages, or 200704
    // bytes.
    return (bytes + page - 1) / page * page;
}

// When this returns false `fn` was not started, so `arg` still belongs to the caller, who may
// retry or delete it.
bool startThread(void* (*fn)(void*), void* arg, std::size_t stackBytes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    // Nobody joins these threads; waiters use the condition variables of the queue and the
    // operation instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackBytes > 0) pthread_attr_setstacksize(&attr, acceptableStackSize(stackBytes));
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, fn, arg);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

}  // namespace

std::string OperationQueueImpl::currentName() { return tCurrentQueueName; }

OperationQueueImpl::OperationQueueImpl(std::string name, int maxConcurrent)
    : name_(std::move(name)), maxConcurrent_(std::max(1, maxConcurrent)) {}

std::string OperationQueueImpl::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void OperationQueueImpl::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

int OperationQueueImpl::maxConcurrent() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

void OperationQueueImpl::setMaxConcurrent(int count) {
    {
        std::lock_guard lock(mutex_);
        // Narrowing stops nothing that already runs. Going from 4 to 2 with four running, three
        // must end before another starts.
        maxConcurrent_ = std::max(1, count);
    }
    schedule();
}

void OperationQueueImpl::setQualityOfService(QualityOfService qos) {
    std::lock_guard lock(mutex_);
    qos_ = qos;
}

QualityOfService OperationQueueImpl::qualityOfService() const {
    std::lock_guard lock(mutex_);
    return qos_;
}

bool OperationQueueImpl::add(const std::shared_ptr<Operation>& op) {
    if (!op) return false;
    {
        std::lock_guard lock(mutex_);
        auto expected = Operation::State::idle;
        // The exchange from idle admits an operation once: one that is queued, executing or
        // finished is refused, even if two queues try at the same moment.
        if (!op->state_.compare_exchange_strong(expected, Operation::State::queued)) return false;
        {
            std::lock_guard opLock(op->mutex_);
            // Set before schedule() below, so an operation cancelled before or during the add is
            // still noticed: either cancel() finds this queue, or that schedule() sees the flag.
            op->queue_ = shared_from_this();
        }
        if (op->qualityOfService() == QualityOfService::defaultService) {
            op->setQualityOfService(qos_);
        }
        ops_.push_back(op);
    }
    schedule();
    return true;
}

std::vector<std::shared_ptr<Operation>> OperationQueueImpl::operations() const {
    std::lock_guard lock(mutex_);
    return ops_;
}

std::size_t OperationQueueImpl::count() const {
    std::lock_guard lock(mutex_);
    return ops_.size();
}

void OperationQueueImpl::cancelAll() {
    {
        // All flags go up under the lock: a running operation that ends because of its flag cannot
        // start a successor that has not been flagged yet.
        std::lock_guard lock(mutex_);
        // The flag is set directly because Operation::cancel() would call schedule(), which locks
        // `mutex_` again.
        for (auto& op : ops_) op->cancelled_.store(true, std::memory_order_release);
    }
    schedule();
}

bool OperationQueueImpl::waitUntilEmpty(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    if (timeoutSeconds < 0) {
        emptyCv_.wait(lock, [this] { return ops_.empty(); });
        return true;
    }
    return emptyCv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                             [this] { return ops_.empty(); });
}

void OperationQueueImpl::schedule() {
    // Finishing an operation drops its reference to us; stay alive until the end of this call.
    auto self = shared_from_this();
    std::vector<Start> starts;
    std::vector<std::shared_ptr<Operation>> cancelledOps;
    bool empty = false;
    {
        std::lock_guard lock(mutex_);
        // Only decisions are made under the lock. Finishing an operation can schedule this same
        // queue again, and a failed launch comes back through operationEnded(); both take
        // `mutex_`.
        collect_Locked(starts, cancelledOps);
        empty = ops_.empty();
    }
    if (empty) emptyCv_.notify_all();
    for (auto& op : cancelledOps) op->finish();
    for (auto& start : starts) launch(std::move(start));
}

void OperationQueueImpl::collect_Locked(std::vector<Start>& starts,
                                        std::vector<std::shared_ptr<Operation>>& cancelledOps) {
    // A cancelled operation that never started is finished without a thread and without waiting
    // for its dependencies, so that nothing waiting on it can hang.
    for (auto it = ops_.begin(); it != ops_.end();) {
        auto& op = *it;
        if (op->state() == Operation::State::queued && op->isCancelled()) {
            op->state_.store(Operation::State::finished, std::memory_order_release);
            cancelledOps.push_back(op);
            it = ops_.erase(it);
        } else {
            ++it;
        }
    }
    // Each pass takes one free slot and scans for the best ready operation. With a limit of 2, one
    // running and priorities 0, 4, 4 waiting, the first 4 is taken and the loop ends. The strict
    // comparison is what keeps ties in added order.
    while (running_ < maxConcurrent_) {
        std::shared_ptr<Operation> best;
        for (auto& op : ops_) {
            if (op->state() != Operation::State::queued || !op->dependenciesFinished()) continue;
            if (!best ||
                static_cast<int>(op->queuePriority()) > static_cast<int>(best->queuePriority())) {
                best = op;
            }
        }
        if (!best) break;
        best->state_.store(Operation::State::executing, std::memory_order_release);
        // The slot is claimed here, before the thread exists, so a schedule() on another thread
        // cannot exceed the limit in between.
        ++running_;
        // The name is copied now; a later setName() does not affect this thread.
        starts.push_back({best, name_});
    }
}

void OperationQueueImpl::launch(Start start) {
    auto* arg = new ThreadStart{shared_from_this(), start.op, std::move(start.threadName)};
    if (startThread(&OperationQueueImpl::threadMain, arg, start.op->stackSize())) return;
    // The system refused the requested stack: the default one is better than not running.
    if (start.op->stackSize() > 0 && startThread(&OperationQueueImpl::threadMain, arg, 0)) return;
    // No thread at all: finish the operation cancelled so that nothing waits for it forever.
    delete arg;
    // The operation is still marked executing, so the schedule() inside cancel() leaves it alone,
    // and operationEnded() finishes it once and returns its slot.
    start.op->cancel();
    operationEnded(start.op);
}

void* OperationQueueImpl::threadMain(void* rawArg) {
    auto* arg = static_cast<ThreadStart*>(rawArg);
    setCurrentThreadName(arg->threadName);
    tCurrentQueueName = arg->threadName;
    // A cancellation that arrives after the operation was chosen makes runBody() skip the block,
    // but the path below is the same, so the slot is still returned.
    arg->op->runBody();
    arg->queue->operationEnded(arg->op);
    tCurrentQueueName.clear();
    // Deleted last: this may drop the final reference to the queue state, which operationEnded()
    // needs.
    delete arg;
    return nullptr;
}

void OperationQueueImpl::operationEnded(const std::shared_ptr<Operation>& op) {
    bool empty = false;
    {
        std::lock_guard lock(mutex_);
        // Slot count, state and list change under one lock, so a concurrent schedule() never sees
        // a free slot while the operation is still listed as executing.
        --running_;
        op->state_.store(Operation::State::finished, std::memory_order_release);
        ops_.erase(std::remove(ops_.begin(), ops_.end(), op), ops_.end());
        empty = ops_.empty();
    }
    if (empty) emptyCv_.notify_all();
    op->finish();
    // Runs after the slot is free, to start whatever was waiting for it. Dependents in other
    // queues were already prompted by finish().
    schedule();
}

}  // namespace zv::platform

#pragma once
// A named queue that runs operations on their own threads, at most `maxConcurrentOperationCount`
// at a time (1 makes it serial: operations run one after another in added order, unless a
// dependency or a higher queue priority says otherwise).
//
// Threads: every operation runs on a fresh thread named after the queue (see ThreadName.h; the
// body may rename it). The queue's state lives in a shared OperationQueueImpl guarded by one
// mutex; each operation thread holds that state alive until it ends, so dropping the queue object
// never pulls it from under a running operation, even when an operation itself drops the last
// reference to the queue's owner. Destroying an OperationQueue does not wait: operations already
// added still run (or finish cancelled). Use waitUntilAllOperationsAreFinished() to join them.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Operation.h"

namespace zv::platform {

class OperationQueueImpl;

class OperationQueue {
  public:
    // Width of a queue that was given none: small, like the machines this runs on.
    static constexpr int kDefaultMaxConcurrentOperationCount = 4;

    explicit OperationQueue(std::string name = {},
                            int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    std::string name() const;
    void setName(std::string name);

    int maxConcurrentOperationCount() const;
    // Values below 1 become 1. Widening starts waiting operations at once.
    void setMaxConcurrentOperationCount(int count);

    // A hint, stored; operations added later inherit it when they have none of their own.
    void setQualityOfService(QualityOfService qos);
    QualityOfService qualityOfService() const;

    // Adds an operation that is not in any queue yet; false (and nothing happens) otherwise.
    bool addOperation(const std::shared_ptr<Operation>& op);
    // Wraps a block in an operation and adds it.
    std::shared_ptr<Operation> addOperation(std::function<void()> block);

    // Operations added and not finished yet, in added order.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    // Cancels every operation in the queue (running bodies see isCancelled()).
    void cancelAllOperations();
    // Blocks until the queue is empty. Never call it from one of the queue's own operations.
    void waitUntilAllOperationsAreFinished();
    // As above with a limit; true when the queue became empty.
    bool waitUntilAllOperationsAreFinishedFor(double seconds);

    // The name of the queue whose operation is running on the calling thread (empty if none).
    static std::string currentQueueName();

  private:
    std::shared_ptr<OperationQueueImpl> impl_;
};

}  // namespace zv::platform

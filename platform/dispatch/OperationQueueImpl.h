#pragma once
// The shared state behind an OperationQueue; see OperationQueue.h for the threading rules.
// Lock order: OperationQueueImpl::mutex_ before Operation::mutex_; no lock is held while a body
// runs or while another queue is poked.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Operation.h"

namespace zv::platform {

class OperationQueueImpl : public std::enable_shared_from_this<OperationQueueImpl> {
  public:
    OperationQueueImpl(std::string name, int maxConcurrent);

    std::string name() const;
    void setName(std::string name);
    int maxConcurrent() const;
    void setMaxConcurrent(int count);
    void setQualityOfService(QualityOfService qos);
    QualityOfService qualityOfService() const;

    bool add(const std::shared_ptr<Operation>& op);
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t count() const;
    void cancelAll();
    bool waitUntilEmpty(double timeoutSeconds);  // negative: no limit

    // Starts whatever is ready and finishes cancelled operations that never started. Called after
    // anything that may make an operation ready; safe from any thread.
    void schedule();

    // Name of the queue whose operation runs on the calling thread.
    static std::string currentName();

  private:
    struct Start {
        std::shared_ptr<Operation> op;
        std::string threadName;
    };

    // Picks the next ready operations and marks them executing (or finished when cancelled).
    void collect_Locked(std::vector<Start>& starts,
                        std::vector<std::shared_ptr<Operation>>& cancelledOps);
    void launch(Start start);
    // Runs on an operation's thread.
    static void* threadMain(void* arg);
    void operationEnded(const std::shared_ptr<Operation>& op);

    mutable std::mutex mutex_;  // guards every field below
    std::condition_variable emptyCv_;
    std::string name_;
    int maxConcurrent_;
    int running_ = 0;
    QualityOfService qos_ = QualityOfService::defaultService;
    std::vector<std::shared_ptr<Operation>> ops_;  // added and not finished, in added order
};

}  // namespace zv::platform

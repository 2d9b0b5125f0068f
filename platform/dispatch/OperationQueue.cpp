/*
 * The public face of the queue: the calls go straight to a shared OperationQueueImpl, which does
 * the locking, scheduling and thread starting. This object adds no state of its own beyond that
 * reference.
 */
#include "platform/dispatch/OperationQueue.h"

#include <utility>

#include "platform/dispatch/OperationQueueImpl.h"

namespace zv::platform {

OperationQueue::OperationQueue(std::string name, int maxConcurrentOperationCount)
    : impl_(std::make_shared<OperationQueueImpl>(std::move(name), maxConcurrentOperationCount)) {}

// Gives up only this object's reference. Unfinished operations hold their own through `queue_`, so
// the state outlives this object until they are done.
OperationQueue::~OperationQueue() = default;

std::string OperationQueue::name() const { return impl_->name(); }
void OperationQueue::setName(std::string name) { impl_->setName(std::move(name)); }
int OperationQueue::maxConcurrentOperationCount() const { return impl_->maxConcurrent(); }
void OperationQueue::setMaxConcurrentOperationCount(int count) { impl_->setMaxConcurrent(count); }
void OperationQueue::setQualityOfService(QualityOfService qos) { impl_->setQualityOfService(qos); }
QualityOfService OperationQueue::qualityOfService() const { return impl_->qualityOfService(); }

bool OperationQueue::addOperation(const std::shared_ptr<Operation>& op) { return impl_->add(op); }

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> block) {
    auto op = Operation::create(std::move(block));
    // The result can be ignored: a newly created operation is idle, so add() accepts it.
    impl_->add(op);
    return op;
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    return impl_->operations();
}
std::size_t OperationQueue::operationCount() const { return impl_->count(); }
void OperationQueue::cancelAllOperations() { impl_->cancelAll(); }
// A negative timeout means no limit; passing 0 would only test whether the queue is empty now.
void OperationQueue::waitUntilAllOperationsAreFinished() { impl_->waitUntilEmpty(-1); }
bool OperationQueue::waitUntilAllOperationsAreFinishedFor(double seconds) {
    return impl_->waitUntilEmpty(seconds);
}

std::string OperationQueue::currentQueueName() { return OperationQueueImpl::currentName(); }

}  // namespace zv::platform

#include "platform/dispatch/Semaphore.h"

#include <chrono>

namespace zv::platform {

void Semaphore::signal() {
    // Notified under the lock: a waiter that returns may destroy the semaphore at once (a stack
    // object signalled by another thread), so signal() must be done with it by then.
    std::lock_guard lock(mutex_);
    ++count_;
    cv_.notify_one();
}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

bool Semaphore::waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds > 0 ? seconds : 0.0),
                      [this] { return count_ > 0; })) {
        return false;
    }
    --count_;
    return true;
}

bool Semaphore::tryWait() {
    std::lock_guard lock(mutex_);
    if (count_ <= 0) return false;
    --count_;
    return true;
}

}  // namespace zv::platform

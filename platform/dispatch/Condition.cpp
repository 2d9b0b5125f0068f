/*
 * Waits on a mutex the caller already holds: adopt_lock takes it over without locking again, and
 * release() keeps the unique_lock's destructor from unlocking it on return.
 */
#include "platform/dispatch/Condition.h"

namespace zv::platform {

void Condition::wait() {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();  // the caller still owns the lock
}

bool Condition::waitFor(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    const auto status =
        cv_.wait_for(lock, std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    lock.release();
    return status == std::cv_status::no_timeout;
}

}  // namespace zv::platform

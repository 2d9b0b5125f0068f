/*
 * Turns a boolean into at most one stored display-sleep assertion. set() changes the flag under
 * the lock, but creates and releases assertions outside it, so after creating one it has to check
 * the flag again before storing the id.
 */
#include "platform/desktop/KeepDisplayAwake.h"

#include <mutex>

#include "platform/desktop/DisplaySleepAssertion.h"

namespace zv::platform {

namespace {
struct Flag {
    std::mutex mutex;  // guards both fields
    bool set = false;
    DisplaySleepAssertion::AssertionId assertion = DisplaySleepAssertion::kNoAssertion;
};
Flag& flag() {
    static Flag* f = new Flag();
    return *f;
}
}  // namespace

bool KeepDisplayAwake::isSet() {
    std::lock_guard lock(flag().mutex);
    return flag().set;
}

void KeepDisplayAwake::set(bool keepAwake) {
    DisplaySleepAssertion::AssertionId toRelease = DisplaySleepAssertion::kNoAssertion;
    {
        std::lock_guard lock(flag().mutex);
        // Repeated calls stop here, so a second set(true) creates no second assertion.
        if (flag().set == keepAwake) return;
        flag().set = keepAwake;
        if (!keepAwake) {
            toRelease = flag().assertion;
            flag().assertion = DisplaySleepAssertion::kNoAssertion;
        }
    }
    if (keepAwake) {
        // Made outside the lock: creation talks to the bus.
        auto id = DisplaySleepAssertion::create(kAssertionName);
        std::lock_guard lock(flag().mutex);
        // Another thread may have called set(false) during create(). It found no id to release, so
        // this call releases the new one itself.
        if (flag().set && flag().assertion == DisplaySleepAssertion::kNoAssertion) {
            flag().assertion = id;
            return;
        }
        toRelease = id;  // cleared meanwhile
    }
    if (toRelease != DisplaySleepAssertion::kNoAssertion) DisplaySleepAssertion::release(toRelease);
}

}  // namespace zv::platform

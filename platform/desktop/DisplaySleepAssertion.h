#pragma once
// A request that the display stay awake, on the desktop's screensaver service
// (org.freedesktop.ScreenSaver Inhibit / UnInhibit on the session bus). The call is made
// asynchronously with a short timeout: without a bus or without the service nothing happens and
// nothing waits. An assertion released before the service answered is released as soon as the
// answer (the service's cookie) arrives.
//
// Threads: GUI thread (replies arrive through its event loop). The table is guarded by a mutex
// so that a release from elsewhere is still safe.
#include <cstdint>
#include <optional>
#include <string>

namespace zv::platform {

class DisplaySleepAssertion {
  public:
    using AssertionId = uint32_t;
    static constexpr AssertionId kNoAssertion = 0;

    static constexpr const char* kServiceName = "org.freedesktop.ScreenSaver";
    static constexpr const char* kObjectPath = "/org/freedesktop/ScreenSaver";

    // Asks the desktop not to blank the display, naming the application and `reason`. The id is
    // ours (never kNoAssertion), valid whether or not the service exists.
    static AssertionId create(const std::string& reason);
    static void release(AssertionId id);

    // Assertions the screensaver service currently holds for us (answered and not released).
    static int heldCount();
};

}  // namespace zv::platform

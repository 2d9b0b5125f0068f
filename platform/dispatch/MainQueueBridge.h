#pragma once
// What the main queue needs from an event loop: run a task on the main thread, wake the loop,
// and one-shot timers. The headless RunLoop implements it for tests and tools; the Qt application
// installs its own (posting into Qt's event loop) with MainQueue::installBridge().
//
// Every function may be called from any thread; tasks and timer callbacks run on the main thread.
#include <cstdint>
#include <functional>

namespace zv::platform {

class MainQueueBridge {
  public:
    using TimerId = uint64_t;
    static constexpr TimerId kNoTimer = 0;

    virtual ~MainQueueBridge() = default;

    // Queues `task` to run on the main thread after the tasks already queued.
    virtual void post(std::function<void()> task) = 0;
    // Makes the loop look at its queue and timers again.
    virtual void wake() = 0;
    // Calls `fire` once on the main thread about `delaySeconds` from now. Never returns kNoTimer.
    virtual TimerId scheduleTimer(double delaySeconds, std::function<void()> fire) = 0;
    // Forgets a timer that has not fired; unknown or already fired ids are ignored. Called on the
    // main thread it guarantees the callback will not run.
    virtual void cancelTimer(TimerId id) = 0;
};

}  // namespace zv::platform

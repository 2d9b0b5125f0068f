#pragma once
// A repeating timer on the main run loop: calls its callback on the main thread every `interval`
// seconds until invalidated. It can be made to fire at once, moved to a later first firing, or
// parked ("next firing in the distant future") and restarted.
//
// Threads: meant for the main thread, but every function is safe from any thread: the schedule is
// guarded by the shared state's mutex and a generation number makes stale firings no-ops. The
// callback runs without any lock held, so it may reschedule or invalidate its own timer.
#include <cstdint>
#include <functional>
#include <memory>

namespace zv::platform {

class RepeatingTimer {
  public:
    // Starts at once: first firing after `intervalSeconds`, then every `intervalSeconds`.
    RepeatingTimer(double intervalSeconds, std::function<void()> fire);
    // Invalidates the timer.
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    double interval() const;

    // Calls the callback now (on the calling thread) and restarts the interval from now.
    void fire();
    // Next firing `seconds` from now, then every interval.
    void setNextFireAfter(double seconds);
    // Parks the timer: no firing until fire() or setNextFireAfter().
    void pause();
    // Stops the timer for good; the callback is released and later calls do nothing.
    void invalidate();
    bool isValid() const;
    bool isPaused() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace zv::platform

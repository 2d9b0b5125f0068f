#pragma once
// A headless main run loop for tests and tools: runs the tasks posted to the main queue and the
// main-thread timers, on the thread that runs it. That must be the main thread
// (MainQueue::setMainThread(); a run… call designates its thread when none was designated yet).
//
// Threads: post, wake, timers and stop may be called from any thread; everything shared is
// guarded by `mutex_`, and `cv_` wakes a waiting loop. Tasks and timer callbacks run without the
// lock held, so they may post, schedule, cancel and stop freely.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/dispatch/MainQueueBridge.h"

namespace zv::platform {

class RunLoop : public MainQueueBridge {
  public:
    // The process-wide loop behind the main queue (never destroyed, so late posts from other
    // threads during exit stay harmless).
    static RunLoop& main();

    RunLoop() = default;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void post(std::function<void()> task) override;
    void wake() override;
    TimerId scheduleTimer(double delaySeconds, std::function<void()> fire) override;
    void cancelTimer(TimerId id) override;

    // Runs until stop(). Returns at once when called off the main thread.
    void run();
    // Runs until `seconds` have passed or stop(); pending work that is due is done first, so
    // runFor(0) drains what is already queued.
    void runFor(double seconds);
    // Runs until `predicate` is true (checked before waiting and after every task or timer), the
    // timeout passes or stop(). Returns the predicate's last value.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    // Ends the innermost run… call currently running; no effect when the loop is not running.
    void stop();

    bool isRunning() const;
    // Queued tasks plus scheduled timers.
    std::size_t pendingCount() const;

  private:
    using Clock = std::chrono::steady_clock;
    // Runs until the deadline, stop or the predicate; returns why it ended.
    bool runLoop(Clock::time_point deadline, const std::function<bool()>* predicate);

    mutable std::mutex mutex_;  // guards every field below
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    // Timers by due time, then id (ids grow, so equal due times fire in scheduling order).
    std::map<std::pair<Clock::time_point, TimerId>, std::function<void()>> timers_;
    std::map<TimerId, Clock::time_point> timerDue_;
    TimerId nextTimerId_ = 1;
    int runDepth_ = 0;
    bool stopRequested_ = false;
    bool woken_ = false;
};

}  // namespace zv::platform

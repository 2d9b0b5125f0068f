#pragma once
// Shared pieces of the dispatch tests: a watchdog that turns a hang into a failure with a message,
// and a fixture that makes the test thread the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/RunLoop.h"

namespace zv::platform::test {

// Generous: these tests take milliseconds; only a real hang (a lost wake-up, a deadlock) gets here,
// even on a loaded machine under ThreadSanitizer.
inline constexpr double kWatchdogSeconds = 60.0;
// Limit for run loops and waits that should finish almost at once.
inline constexpr double kWaitSeconds = 20.0;

// Aborts the process with a message naming the test when it is still alive after the limit. The
// test body keeps running on its own thread (main-queue tests need the real main thread).
class Watchdog {
  public:
    explicit Watchdog(double seconds = kWatchdogSeconds) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        name_ = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
        thread_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return done_; })) {
                std::fprintf(stderr, "watchdog: %s hung for %.0f s; aborting\n", name_.c_str(),
                             seconds);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

  private:
    std::string name_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(MainQueue::setMainThread()); }
    // Leftover main-queue work must not leak into the next test.
    void TearDown() override { RunLoop::main().runFor(0); }

    Watchdog watchdog_;
};

}  // namespace zv::platform::test

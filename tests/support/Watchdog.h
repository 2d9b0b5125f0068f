#pragma once
// A hang in a thread test fails the test with a message instead of stalling the run. The stuck
// thread cannot be killed, so the process is ended after reporting.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace std::chrono_literals;

#define ZV_EXPECT_FINISHES(future, limit)                                                        \
    do {                                                                                         \
        if ((future).wait_for(limit) != std::future_status::ready) {                             \
            std::fprintf(stderr, "hang: %s did not finish within %s (%s:%d)\n", #future, #limit, \
                         __FILE__, __LINE__);                                                    \
            std::fflush(stderr);                                                                 \
            std::_Exit(3);                                                                       \
        }                                                                                        \
    } while (0)

namespace zv::test {

// Aborts the process with a message when it is still alive after `limit`: a wedged thread must
// fail the run, not stall it. Named after the running test unless given a name. The limit is
// generous: guarded scopes take milliseconds; only a real hang (a lost wake-up, a deadlock) gets
// there, even on a loaded machine under ThreadSanitizer.
class Watchdog {
  public:
    explicit Watchdog(std::string what = currentTestName(),
                      std::chrono::duration<double> limit = std::chrono::seconds(60))
        : thread_([this, what = std::move(what), limit] {
              std::unique_lock lock(mutex_);
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: '%s' hung for %.0f s; aborting\n", what.c_str(),
                               limit.count());
                  std::fflush(stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    static std::string currentTestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;  // last: started once the members it uses exist
};

}  // namespace zv::test

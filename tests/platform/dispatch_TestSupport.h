#pragma once
// Shared pieces of the dispatch tests: the watchdog that turns a hang into a failure with a
// message, and a fixture that makes the test thread the main thread.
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
#include "support/Watchdog.h"

namespace zv::platform::test {

// Limit for run loops and waits that should finish almost at once.
inline constexpr double kWaitSeconds = 20.0;

using zv::test::Watchdog;

class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(MainQueue::setMainThread()); }
    // Leftover main-queue work must not leak into the next test.
    void TearDown() override { RunLoop::main().runFor(0); }

    Watchdog watchdog_;
};

}  // namespace zv::platform::test

/*
 * Checks one-shot delayed work and repeating timers, on the main run loop and on an operation
 * queue. Things that must happen are awaited with runUntil() and a generous limit; things that
 * must not happen are given a fixed stretch of loop time longer than the timer's interval. The
 * main-loop callbacks run on the test thread while it pumps the loop, which is why the
 * repeating-timer tests can count in plain variables.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "dispatch_TestSupport.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RepeatingTimer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/ThreadName.h"

namespace zv::platform {
namespace {

using test::DispatchTest;
using test::kWaitSeconds;

class TimersTest : public DispatchTest {};

TEST_F(TimersTest, DelayedItemRunsOnMainOrOnItsQueue) {
    std::atomic<bool> mainRan{false}, mainOnMain{false};
    auto onMain = DelayedWorkItem::schedule(0.01, [&] {
        // Stored before mainRan, so once the loop sees mainRan the answer is already final.
        mainOnMain = MainQueue::isMainThread();
        mainRan = true;
    });
    auto queue = std::make_shared<OperationQueue>("delayed", 1);
    Semaphore done;
    std::string queueName;
    DelayedWorkItem::schedule(
        0.01,
        [&] {
            // queueName is a plain string; writing it before signal() and reading it after
            // waitFor() is what orders the two threads.
            queueName = OperationQueue::currentQueueName();
            done.signal();
        },
        queue);  // handle dropped: the work still runs
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return mainRan.load(); }, kWaitSeconds));
    EXPECT_TRUE(mainOnMain);
    EXPECT_TRUE(onMain->hasStarted());
    EXPECT_FALSE(onMain->cancel());  // too late
    ASSERT_TRUE(done.waitFor(kWaitSeconds));
    EXPECT_EQ(queueName, "delayed");
}

TEST_F(TimersTest, CancelledDelayedItemNeverRuns) {
    auto queue = std::make_shared<OperationQueue>("delayed", 1);
    std::atomic<int> runs{0};
    // Cancelled long before they are due, on both kinds of target; a third item, due later than
    // the cancelled ones, tells us when they would have run.
    auto mainItem = DelayedWorkItem::schedule(0.01, [&] { ++runs; });
    auto queueItem = DelayedWorkItem::schedule(
        0.01, [&] { ++runs; }, queue);
    EXPECT_TRUE(mainItem->cancel());
    EXPECT_TRUE(queueItem->cancel());
    // Cancelling succeeds once: the second call returns false although the item stays cancelled.
    EXPECT_FALSE(mainItem->cancel());
    EXPECT_TRUE(mainItem->isCancelled());
    std::atomic<bool> sentinel{false};
    DelayedWorkItem::schedule(0.05, [&] { sentinel = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return sentinel.load(); }, kWaitSeconds));
    // The sentinel runs on the main loop and says nothing about the queue, so anything wrongly
    // handed to the queue must finish before runs is read.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);  // the cancelled timer was removed too
}

TEST_F(TimersTest, RepeatingTimerFiresOnMainUntilInvalidatedFromItsCallback) {
    std::vector<bool> onMain;
    // Declared apart from its construction so the callback can reach the timer through this
    // pointer and stop it from within.
    std::unique_ptr<RepeatingTimer> timer;
    timer = std::make_unique<RepeatingTimer>(0.005, [&] {
        onMain.push_back(MainQueue::isMainThread());
        if (onMain.size() == 3) timer->invalidate();
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !timer->isValid(); }, kWaitSeconds));
    RunLoop::main().runFor(0.03);  // would fire again here if invalidate had not stuck
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
    timer->fire();  // an invalidated timer ignores everything
    timer->setNextFireAfter(0);
    RunLoop::main().runFor(0.01);
    EXPECT_EQ(onMain.size(), 3u);
}

TEST_F(TimersTest, PausedTimerWaitsForFireOrReschedule) {
    int fired = 0;
    RepeatingTimer timer(0.005, [&] { ++fired; });
    timer.pause();  // "next firing in the distant future"
    EXPECT_TRUE(timer.isPaused());
    // Six intervals of 0.005 pass here, so a timer that ignored pause() would show up.
    RunLoop::main().runFor(0.03);
    EXPECT_EQ(fired, 0);
    timer.fire();  // fires at once and restarts the interval
    // No loop has run since fire(), so the count of 1 proves that fire() calls the callback
    // directly.
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isPaused());
    // Two more firings after the manual one show that the interval is running again; >= is used
    // because the loop may deliver more than one before the predicate is checked.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fired >= 3; }, kWaitSeconds));
    timer.pause();
    const int atPause = fired;
    RunLoop::main().runFor(0.03);
    EXPECT_EQ(fired, atPause);
    // Rescheduling alone must wake the paused timer, without a fire().
    timer.setNextFireAfter(0);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fired > atPause; }, kWaitSeconds));
}

TEST_F(TimersTest, DestroyedTimerLeavesNothingBehind) {
    int fired = 0;
    {
        // The timer dies before the loop runs at all, so its callback, due after 0.001, would fall
        // well inside the 0.02 run below if it were still scheduled.
        RepeatingTimer timer(0.001, [&] { ++fired; });
    }
    RunLoop::main().runFor(0.02);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
}

}  // namespace
}  // namespace zv::platform

/*
 * Checks how work reaches the main thread: run at once when the caller is already there, otherwise
 * queued until the main run loop turns. The tests run on the main thread themselves, so queued
 * work stays put until they call run, runFor or runUntil, and they can look at the state before
 * and after. Other threads are joined or waited for first, which fixes the order of events. The
 * main queue and its run loop are shared by the whole process, so a bridge installed in place of
 * the loop has to be taken out again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dispatch_TestSupport.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"

namespace zv::platform {
namespace {

using test::DispatchTest;
using test::kWaitSeconds;

class MainQueueTest : public DispatchTest {};

// The fields are atomic because the delivered block may run on a different thread from the one
// that reads them, above all when a delivery goes wrong.
struct Target {
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
};

TEST_F(MainQueueTest, OnlyTheFirstDesignatedThreadIsMain) {
    EXPECT_TRUE(MainQueue::isMainThread());
    // Both start as true, the wrong answer, so the checks pass only if the thread really wrote its
    // results.
    bool otherBecameMain = true, otherIsMain = true;
    std::thread([&] {
        otherBecameMain = MainQueue::setMainThread();
        otherIsMain = MainQueue::isMainThread();
    }).join();
    EXPECT_FALSE(otherBecameMain);
    EXPECT_FALSE(otherIsMain);
    EXPECT_TRUE(MainQueue::isMainThread());
}

TEST_F(MainQueueTest, DeliveryOnMainRunsAtOnce) {
    auto target = std::make_shared<Target>();
    MainQueue::deliverOnMain(std::weak_ptr<Target>(target), [](Target& t) { ++t.calls; });
    EXPECT_EQ(target->calls.load(), 1);  // no run loop turn needed
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
}

TEST_F(MainQueueTest, DeliveryFromAnotherThreadIsQueuedForMain) {
    auto target = std::make_shared<Target>();
    OperationQueue worker("worker", 1);
    // Waiting for the operation makes sure the delivery has been handed over before the count is
    // read. The wait does not turn the main loop, so a count of 0 means queued and not merely
    // late.
    worker
        .addOperation([weak = std::weak_ptr<Target>(target)] {
            MainQueue::deliverOnMain(weak, [](Target& t) {
                t.onMain = MainQueue::isMainThread();
                ++t.calls;
            });
        })
        ->waitUntilFinished();
    EXPECT_EQ(target->calls.load(), 0);  // queued, not run on the worker
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return target->calls > 0; }, kWaitSeconds));
    EXPECT_TRUE(target->onMain);
}

TEST_F(MainQueueTest, QueuedDeliveryHoldsItsObjectWeaklyAndSkipsADeadOne) {
    auto target = std::make_shared<Target>();
    std::weak_ptr<Target> weak = target;
    std::atomic<bool> ran{false};
    OperationQueue worker("worker", 1);
    worker
        .addOperation(
            [weak, &ran] { MainQueue::deliverOnMain(weak, [&ran](Target&) { ran = true; }); })
        ->waitUntilFinished();
    // The order matters: the delivery is already queued when the last strong reference goes, and
    // the loop turns only afterwards. The block must then find its object gone and be skipped.
    target.reset();
    EXPECT_TRUE(weak.expired());  // the queued step did not keep it alive
    RunLoop::main().runFor(0);
    EXPECT_FALSE(ran);
}

TEST_F(MainQueueTest, PostsRunInOrderAndRunOrPostIsImmediateOnMain) {
    std::vector<int> order;
    MainQueue::post([&] { order.push_back(1); });
    MainQueue::post([&] { order.push_back(2); });
    // Called last but recorded first: on the main thread this runs inside the call and overtakes
    // the two posts still waiting. A caller that needs its turn behind earlier posts has to use
    // post().
    MainQueue::runOrPost([&] { order.push_back(0); });
    EXPECT_EQ(order, std::vector<int>{0});
    RunLoop::main().runFor(0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(MainQueueTest, StopFromAnotherThreadEndsRun) {
    // The stopper waits until the loop reports itself running, so that stop() cannot come before
    // run() has begun.
    std::thread stopper([] {
        while (!RunLoop::main().isRunning()) std::this_thread::yield();
        RunLoop::main().stop();  // must wake a loop that is asleep with nothing to do
    });
    RunLoop::main().run();  // the watchdog catches a loop that never stops
    stopper.join();
    EXPECT_FALSE(RunLoop::main().isRunning());
}

// The timers are scheduled out of order, so the result 1, 2, 3 can only come from their due times
// of 0, 0.02 and 0.03 s.
TEST_F(MainQueueTest, TimersFireInDueOrderAndACancelledOneNever) {
    auto& loop = RunLoop::main();
    std::vector<int> order;
    loop.scheduleTimer(0.03, [&] { order.push_back(3); });
    auto cancelled = loop.scheduleTimer(0.01, [&] { order.push_back(99); });
    loop.scheduleTimer(0.02, [&] { order.push_back(2); });
    loop.scheduleTimer(0.0, [&] { order.push_back(1); });
    loop.cancelTimer(cancelled);
    loop.cancelTimer(cancelled);  // twice, and unknown ids, are harmless
    loop.cancelTimer(123456789);
    ASSERT_TRUE(loop.runUntil([&] { return order.size() >= 3; }, kWaitSeconds));
    // The loop turns a little longer after the third entry, so a cancelled timer that fires late
    // would still add its 99 and fail the comparison.
    loop.runFor(0.02);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainQueueTest, RunOffTheMainThreadReturnsAtOnce) {
    std::atomic<bool> ran{false};
    MainQueue::post([&] { ran = true; });
    // The long wait is given to the wrong thread on purpose. The time taken is not measured; what
    // counts is that the posted block is still waiting after the join and runs once the main
    // thread turns the loop.
    std::thread([] { RunLoop::main().runFor(kWaitSeconds); }).join();
    EXPECT_FALSE(ran);
    RunLoop::main().runFor(0);
    EXPECT_TRUE(ran);
}

// Stands in for the Qt application's bridge: records what it is given.
class RecordingBridge : public MainQueueBridge {
  public:
    // Tasks are kept and not run, so the test decides when the "main loop" gets to them. The lock
    // is needed because posts come from other threads.
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    void wake() override {}
    // The id is the number of timers so far, so the first is 1 and 0 is never given out. The delay
    // is ignored and nothing fires by itself.
    TimerId scheduleTimer(double, std::function<void()> fire) override {
        std::lock_guard lock(mutex);
        timers.push_back(std::move(fire));
        return timers.size();
    }
    void cancelTimer(TimerId id) override {
        std::lock_guard lock(mutex);
        cancelled.push_back(id);
    }
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    std::vector<std::function<void()>> timers;
    std::vector<TimerId> cancelled;
};

TEST_F(MainQueueTest, InstalledBridgeReceivesPostsAndTimers) {
    auto bridge = std::make_shared<RecordingBridge>();
    MainQueue::installBridge(bridge);
    auto target = std::make_shared<Target>();
    // The delivery has to come from another thread: on the main thread it would run at once and
    // the bridge would see no task.
    std::thread([weak = std::weak_ptr<Target>(target)] {
        MainQueue::deliverOnMain(weak, [](Target& t) { ++t.calls; });
    }).join();
    const auto id = MainQueue::scheduleTimer(1.0, [] {});
    MainQueue::cancelTimer(id);
    // Taken out before the checks, since a failed ASSERT leaves the test early and would leave the
    // bridge in place for later tests.
    MainQueue::installBridge(nullptr);

    // An empty run loop shows that the bridge takes the loop's place and does not get a copy of
    // the work.
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
    ASSERT_EQ(bridge->tasks.size(), 1u);
    EXPECT_EQ(bridge->timers.size(), 1u);
    EXPECT_EQ(bridge->cancelled, std::vector<MainQueueBridge::TimerId>{id});
    bridge->tasks.front()();  // what the Qt loop would do on the main thread
    EXPECT_EQ(target->calls.load(), 1);
}

}  // namespace
}  // namespace zv::platform

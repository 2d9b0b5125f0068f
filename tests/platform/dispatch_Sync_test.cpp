/*
 * Runs the condition, semaphore and dispatch group against real threads and checks that no
 * wake-up, permit or notification is lost or invented. The fixture makes the test thread the main
 * thread, so a callback aimed at the main queue is looked for after the test has pumped
 * RunLoop::main(). A lost wake-up shows as a hang, which the fixture's watchdog ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dispatch_TestSupport.h"
#include "platform/dispatch/Condition.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Semaphore.h"

namespace zv::platform {
namespace {

using test::DispatchTest;
using test::kWaitSeconds;

class SyncTest : public DispatchTest {};

// The read loop's pattern: state changed under the lock, then signal; the waiter re-checks.
TEST_F(SyncTest, ConditionHandsOverEveryItemWithoutLosingAWakeUp) {
    // The condition is its own lock: lock_guard takes it directly, and the same object is waited
    // on and signalled.
    Condition cond;
    std::vector<int> items;
    bool closed = false;
    constexpr int kItems = 2000;
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            std::lock_guard<Condition> lock(cond);
            items.push_back(i);
            cond.signal();
        }
        // closed is set under the lock after the last push, so a consumer that sees it also finds
        // every remaining item in the vector.
        std::lock_guard<Condition> lock(cond);
        closed = true;
        cond.broadcast();
    });
    int received = 0, expectedNext = 0;
    bool inOrder = true;
    cond.lock();
    for (;;) {
        // The predicate covers signals sent before the wait begins: items already pushed make it
        // true, so the consumer does not sleep on a signal that has passed.
        cond.wait([&] { return !items.empty() || closed; });
        // With items 0, 1, 3 the last is compared with 2 and clears inOrder; after that the short
        // circuit also stops expectedNext from advancing.
        for (int v : items) inOrder = inOrder && v == expectedNext++;
        received += static_cast<int>(items.size());
        items.clear();
        // Tested after the batch is counted, because the last items and closed can arrive in the
        // same wake-up.
        if (closed) break;
    }
    cond.unlock();
    producer.join();
    EXPECT_EQ(received, kItems);
    EXPECT_TRUE(inOrder);
}

TEST_F(SyncTest, ConditionWaitForReturnsWithTheLockHeld) {
    Condition cond;
    cond.lock();
    cond.waitFor(0.001);  // times out (or wakes spuriously); either way it must come back locked
    bool otherGotLock = true;
    // The probe needs a second thread, since the holder trying its own lock would prove nothing;
    // join() makes the result readable here.
    std::thread([&] {
        otherGotLock = cond.try_lock();
        if (otherGotLock) cond.unlock();
    }).join();
    EXPECT_FALSE(otherGotLock);
    cond.unlock();
}

TEST_F(SyncTest, SemaphoreCountsSignalsAcrossThreads) {
    Semaphore sem(0);
    EXPECT_FALSE(sem.tryWait());
    EXPECT_FALSE(sem.waitFor(0.001));
    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) sem.signal();
        });
    }
    // Takes exactly the 4 * 250 = 1000 permits signalled. A lost signal would block here, and a
    // surplus one would let the final tryWait() succeed.
    for (int i = 0; i < kThreads * kEach; ++i) sem.wait();
    for (auto& t : threads) t.join();
    EXPECT_FALSE(sem.tryWait());
}

TEST_F(SyncTest, SemaphoreOfOneExcludesLikeAMutex) {
    Semaphore sem(1);
    int counter = 0;  // guarded by sem; TSan reports any overlap
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                sem.wait();
                ++counter;
                sem.signal();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 2000);
}

TEST_F(SyncTest, GroupWaitsForAllWorkAndNotifiesOnceDrained) {
    auto queue = std::make_shared<OperationQueue>("group", 3);
    DispatchGroup group;
    std::atomic<int> done{0};
    // Starts at -1 so that a notification that never ran differs from one that ran too early with
    // 0 to 9.
    std::atomic<int> doneAtNotify{-1};
    std::atomic<bool> notifiedOnQueue{false};
    bool notifiedOnMain = false;
    for (int i = 0; i < 10; ++i) group.async(queue, [&] { ++done; });
    group.notify([&] { notifiedOnMain = MainQueue::isMainThread(); });
    group.notify(
        [&] {
            doneAtNotify = done.load();
            notifiedOnQueue = OperationQueue::currentQueueName() == "group";
        },
        queue);
    group.wait();
    EXPECT_EQ(done.load(), 10);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return notifiedOnMain; }, kWaitSeconds));
    // wait() covers the group's work, not its notifications, so the queue is drained before the
    // values its notification wrote are checked.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(doneAtNotify.load(), 10);
    EXPECT_TRUE(notifiedOnQueue);
}

TEST_F(SyncTest, GroupEdgeCases) {
    DispatchGroup group;
    EXPECT_FALSE(group.leave());  // unbalanced: ignored, count stays at zero
    EXPECT_TRUE(group.waitFor(0));
    // Had the unbalanced leave() taken the count to -1, this enter() would bring it to 0 and the
    // next wait would succeed.
    group.enter();
    EXPECT_FALSE(group.waitFor(0.001));
    bool notified = false;
    group.notify([&] { notified = true; });
    RunLoop::main().runFor(0);
    EXPECT_FALSE(notified);  // still one inside
    EXPECT_TRUE(group.leave());
    RunLoop::main().runFor(0);
    EXPECT_TRUE(notified);
    notified = false;
    group.notify([&] { notified = true; });  // already empty: delivered straight away
    RunLoop::main().runFor(0);
    EXPECT_TRUE(notified);
}

}  // namespace
}  // namespace zv::platform

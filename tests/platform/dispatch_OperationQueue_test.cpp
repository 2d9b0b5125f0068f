/*
 * Checks when a queue starts its operations, on what kind of thread, and when they count as
 * finished. An operation starts once it is added, its dependencies have finished and the queue has
 * a free slot; among those ready, priority and then order of adding decide. Most tests hold an
 * operation at a semaphore or condition, so that the queue is in a known state when the next step
 * is taken. The blocks share the test's local variables by reference, so a test has to wait for
 * its operations before it returns.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dispatch_TestSupport.h"
#include "platform/dispatch/Condition.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/dispatch/ThreadStack.h"

namespace zv::platform {
namespace {

using test::DispatchTest;
using test::kWaitSeconds;

class OperationQueueTest : public DispatchTest {};

// Runs one operation on `queue` and returns what it saw of its thread's names.
struct SeenNames {
    // `full` is the name as set, `os` the shortened one the system shows, and `queue` the name of
    // the queue the operation runs on.
    std::string full, os, queue;
};
SeenNames namesSeenBy(OperationQueue& queue) {
    SeenNames seen;
    auto op = queue.addOperation([&seen] {
        seen.full = currentThreadName();
        seen.os = currentOsThreadName();
        seen.queue = OperationQueue::currentQueueName();
    });
    // The block writes into the local `seen`, so the function must not return before the operation
    // has ended.
    op->waitUntilFinished();
    return seen;
}

// Linux keeps at most 15 bytes of a thread's name, so longer ones are cut for the system while the
// full name stays readable. In the last case 14 letters are followed by a two-byte character: a
// cut at 15 would leave half of it, so only the 14 letters remain.
TEST_F(OperationQueueTest, OperationThreadsCarryTheQueueName) {
    struct Case {
        std::string name, os;
    } cases[] = {
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"OrvPlayer_MEPlayerItem", "OrvPlayer_MEPla"},
        // A two-byte character across the 15-byte cut is dropped whole.
        {"abcdefghijklmn\xC3\xA9z", "abcdefghijklmn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperationQueue queue(c.name, 1);
        const auto seen = namesSeenBy(queue);
        EXPECT_EQ(seen.full, c.name);
        EXPECT_EQ(seen.queue, c.name);
        EXPECT_EQ(seen.os, c.os);
    }
    // The test's own thread belongs to no queue, which gives an empty name and not an error.
    EXPECT_EQ(OperationQueue::currentQueueName(), "");
}

TEST_F(OperationQueueTest, BodyCanRenameItsThreadAndKeepsItsQueueName) {
    OperationQueue queue("OrvPlayer_MEPlayerItem", 1);
    SeenNames seen;
    queue
        .addOperation([&seen] {
            // The queue's name does not follow the thread's: it stays the same after the renaming.
            // The added "_read" lies beyond the 15-byte cut, so the system's name does not change
            // either.
            setCurrentThreadName(OperationQueue::currentQueueName() + "_read");
            seen.full = currentThreadName();
            seen.os = currentOsThreadName();
            seen.queue = OperationQueue::currentQueueName();
        })
        ->waitUntilFinished();
    EXPECT_EQ(seen.full, "OrvPlayer_MEPlayerItem_read");
    EXPECT_EQ(seen.os, "OrvPlayer_MEPla");
    EXPECT_EQ(seen.queue, "OrvPlayer_MEPlayerItem");
}

TEST_F(OperationQueueTest, SerialQueueRunsOperationsOneAtATimeInAddedOrder) {
    OperationQueue queue("serial", 1);
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> running{0}, maxRunning{0};
    for (int i = 0; i < 20; ++i) {
        // `i` is copied because the loop changes it while operations are still waiting; the
        // counters and the list are shared by reference.
        queue.addOperation([&, i] {
            const int now = ++running;
            int seen = maxRunning.load();
            // Raises the maximum without a lock. When another thread gets in between, the exchange
            // fails and loads the current value into `seen`, and the loop goes on only while `now`
            // is still larger.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard lock(m);
                order.push_back(i);
            }
            --running;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(maxRunning.load(), 1);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST_F(OperationQueueTest, WideQueueNeverExceedsItsWidthAndReachesIt) {
    constexpr int kWidth = 3;
    OperationQueue queue("wide", kWidth);
    // Each operation holds its slot until kWidth of them are in at once, which proves the queue
    // really runs kWidth together; any more would be counted as a violation.
    std::mutex m;
    std::condition_variable cv;
    int running = 0, maxRunning = 0;
    bool reachedWidth = false;
    for (int i = 0; i < 12; ++i) {
        queue.addOperation([&] {
            std::unique_lock lock(m);
            ++running;
            maxRunning = std::max(maxRunning, running);
            if (running == kWidth) reachedWidth = true;
            cv.notify_all();
            // The first two operations wait here and still count as running. The third sets the
            // flag and frees them all, and the later ones pass straight through. A queue that
            // never reached three would leave them waiting, which is why the test's own wait below
            // has a time limit.
            cv.wait(lock, [&] { return reachedWidth; });
            --running;
        });
    }
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinishedFor(kWaitSeconds));
    EXPECT_EQ(maxRunning, kWidth);
}

TEST_F(OperationQueueTest, DependenciesOrderOperationsAcrossQueues) {
    OperationQueue wide("wide", 4);
    OperationQueue other("other", 1);
    std::mutex m;
    std::vector<std::string> order;
    auto log = [&](std::string s) {
        std::lock_guard lock(m);
        order.push_back(std::move(s));
    };
    // Keeps `first` from finishing, so that both dependents are surely still held back when the
    // test looks at `third`.
    Semaphore release;
    auto first = Operation::create([&] {
        release.wait();
        log("first");
    });
    auto second = Operation::create([&] { log("second"); });
    auto third = Operation::create([&] { log("third"); });
    second->addDependency(first);
    third->addDependency(first);
    third->addDependency(second);
    // Added in reverse: only the dependencies decide the order.
    ASSERT_TRUE(wide.addOperation(third));
    ASSERT_TRUE(wide.addOperation(second));
    ASSERT_TRUE(other.addOperation(first));
    EXPECT_FALSE(third->isExecuting());
    release.signal();
    // `third` depends on the other two, so waiting for it alone covers all three, including the
    // one on the other queue.
    third->waitUntilFinished();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(OperationQueueTest, CancelledOperationNeverRunsButFinishesAndReleasesDependents) {
    OperationQueue queue("q", 2);
    Semaphore gate;
    std::atomic<bool> blockerRan{false}, cancelledRan{false}, dependentRan{false};
    auto blocker = Operation::create([&] {
        gate.wait();
        blockerRan = true;
    });
    auto cancelled = Operation::create([&] { cancelledRan = true; });
    auto dependent = Operation::create([&] { dependentRan = true; });
    // Cancelling finishes this operation at once, although its dependency is still blocked.
    // `dependent` needs only a finished dependency, not one that ran, so it is released too. The
    // blocker holds one of the two slots and leaves the other for it.
    cancelled->addDependency(blocker);  // never ready on its own while the gate is shut
    dependent->addDependency(cancelled);
    queue.addOperation(blocker);
    queue.addOperation(cancelled);
    queue.addOperation(dependent);

    cancelled->cancel();
    ASSERT_TRUE(cancelled->waitUntilFinishedFor(kWaitSeconds));
    ASSERT_TRUE(dependent->waitUntilFinishedFor(kWaitSeconds));
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_FALSE(cancelledRan);
    EXPECT_TRUE(dependentRan);
    // The gate is still shut here, which proves that neither operation had waited for the blocker.
    EXPECT_FALSE(blockerRan);
    gate.signal();
    blocker->waitUntilFinished();
    EXPECT_TRUE(blockerRan);
}

TEST_F(OperationQueueTest, RunningBodySeesCancellationAndCancelAllEmptiesTheQueue) {
    OperationQueue queue("OrvPlayer_MEPlayerItem", 1);
    Semaphore started;
    std::atomic<int> laterRuns{0};
    std::atomic<bool> sawCancel{false};
    // Cancelling does not interrupt a running body. It only sets a flag, and this form of block
    // receives its own operation so that it can look at the flag and leave.
    queue.addOperation(Operation::create([&](Operation& self) {
        started.signal();
        while (!self.isCancelled()) std::this_thread::yield();
        sawCancel = true;
    }));
    for (int i = 0; i < 5; ++i) queue.addOperation([&] { ++laterRuns; });
    // The first body must be running before the cancel, or it could be dropped unrun like the
    // others and never see the flag. It also holds the only slot, so none of the five later ones
    // can have started.
    started.wait();
    queue.cancelAllOperations();
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinishedFor(kWaitSeconds));
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(laterRuns.load(), 0);
}

TEST_F(OperationQueueTest, AnOperationCanBeAddedOnlyOnce) {
    OperationQueue a("a", 1), b("b", 1);
    std::atomic<int> runs{0};
    auto op = Operation::create([&] { ++runs; });
    EXPECT_TRUE(a.addOperation(op));
    EXPECT_FALSE(a.addOperation(op));
    EXPECT_FALSE(b.addOperation(op));
    op->waitUntilFinished();
    // The operation is refused even after it has finished: it cannot be used again, on this queue
    // or another.
    EXPECT_FALSE(b.addOperation(op));
    b.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(OperationQueueTest, HigherPriorityStartsFirstAmongReadyOperations) {
    OperationQueue queue("serial", 1);
    Semaphore gate;
    std::mutex m;
    std::vector<int> order;
    // Holds the only slot until all four are waiting, so the queue chooses among the full set and
    // not in the order they arrive.
    queue.addOperation([&] { gate.wait(); });
    for (auto [id, prio] :
         {std::pair{1, QueuePriority::low}, std::pair{2, QueuePriority::veryHigh},
          std::pair{3, QueuePriority::normal}, std::pair{4, QueuePriority::veryHigh}}) {
        // `id` is copied under its own name because a structured binding cannot be captured
        // directly before C++20, and because the block outlives this turn of the loop.
        auto op = Operation::create([&, id = id] {
            std::lock_guard lock(m);
            order.push_back(id);
        });
        op->setQueuePriority(prio);
        // The same for all four, so the order can only come from the queue priority.
        op->setQualityOfService(QualityOfService::userInteractive);
        queue.addOperation(op);
    }
    gate.signal();
    queue.waitUntilAllOperationsAreFinished();
    // The two of very high priority come first, in the order they were added (2, then 4), followed
    // by normal (3) and low (1).
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1}));
}

// Asks the system for the stack the running thread really has, not the one requested. On failure
// it returns 0, which fails the check instead of passing unnoticed. The attributes are destroyed
// only if they were filled.
std::size_t currentThreadStackSize() {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

TEST_F(OperationQueueTest, OperationRunsWithTheStackSizeItAskedFor) {
    OperationQueue queue("stack", 2);
    struct Case {
        std::size_t requested, atLeast;
    } cases[] = {
        {mediaThreadStackSize(32768), kMediaThreadMinStackBytes},  // the engine's tiny request
        {mediaThreadStackSize(4 * kMediaThreadMinStackBytes), 4 * kMediaThreadMinStackBytes},
        {1, 16384},  // below the system minimum: raised, not refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        std::size_t seen = 0;
        auto op = Operation::create([&] { seen = currentThreadStackSize(); });
        // Set before the operation is added, since it may start at once and the stack of a started
        // thread can no longer be chosen.
        op->setStackSize(c.requested);
        queue.addOperation(op);
        op->waitUntilFinished();
        // Only a floor can be checked: glibc may hand out a cached, somewhat larger stack.
        EXPECT_GE(seen, c.atLeast);
    }
}

TEST_F(OperationQueueTest, DroppingTheQueueStillRunsWhatWasAdded) {
    Semaphore gate;
    std::atomic<int> runs{0};
    std::shared_ptr<Operation> last;
    {
        // The queue goes out of scope while the gate is still shut. Its destructor must therefore
        // not wait for the operations: the signal comes only after the block, and the test would
        // hang.
        OperationQueue queue("dropped", 1);
        queue.addOperation([&] { gate.wait(); });
        for (int i = 0; i < 3; ++i) last = queue.addOperation([&] { ++runs; });
    }
    gate.signal();
    // The queue has width 1, so once the last operation has finished the two before it have run as
    // well.
    ASSERT_TRUE(last->waitUntilFinishedFor(kWaitSeconds));
    EXPECT_EQ(runs.load(), 3);
}

// The engine's close operation holds its owner strongly, so the owner (and its queue) may be
// destroyed on the queue's own thread when the operation ends.
TEST_F(OperationQueueTest, OperationMayDropTheLastReferenceToItsQueuesOwner) {
    struct Owner {
        OperationQueue queue{"owner", 1};
    };
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> weak = owner;
    // The captured copy keeps the owner, and so the queue, alive after the test lets go of its own
    // reference. `op` itself is still held below, so the owner can only go if the finished
    // operation drops its block.
    auto op = Operation::create([keep = owner] { (void)keep; });
    owner->queue.addOperation(op);
    owner.reset();
    ASSERT_TRUE(op->waitUntilFinishedFor(kWaitSeconds));
    // The block (and with it the owner) is released before the operation counts as finished.
    EXPECT_TRUE(weak.expired());
}

TEST_F(OperationQueueTest, WideningTheQueueStartsWaitingOperations) {
    OperationQueue queue("grow", 1);
    Condition cond;
    int inside = 0;
    bool release = false;
    // Condition is lock and condition in one: it is held around the shared values and wait() is
    // called with it held. Waiting in a loop checks the value again after every wake-up, as the
    // broadcast for `inside` also wakes bodies that wait for `release`.
    auto body = [&] {
        std::lock_guard<Condition> lock(cond);
        ++inside;
        cond.broadcast();
        while (!release) cond.wait();
    };
    queue.addOperation(body);
    queue.addOperation(body);
    {
        std::lock_guard<Condition> lock(cond);
        while (inside < 1) cond.wait();
    }
    // The first operation is inside and stays there, and nothing more is added. Only the change of
    // width can start the second, so the queue has to look for waiting work right here.
    queue.setMaxConcurrentOperationCount(2);
    {
        std::lock_guard<Condition> lock(cond);
        while (inside < 2) cond.wait();  // hangs (watchdog) unless the second one started
        release = true;
        cond.broadcast();
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(inside, 2);
}

}  // namespace
}  // namespace zv::platform

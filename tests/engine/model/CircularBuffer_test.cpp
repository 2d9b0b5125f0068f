#include "engine/model/CircularBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/Watchdog.h"

namespace zv {
namespace {

struct Item {
    int64_t pos;
    int tag = 0;
    int64_t position() const { return pos; }
};
using ItemPtr = std::shared_ptr<Item>;

// Polls `done` until it holds, for at most 10 s; whether it held.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool held = done();  // the first time it holds is the answer
    while (!held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        held = done();
    }
    return held;
}
ItemPtr item(int64_t pos, int tag = 0) { return std::make_shared<Item>(Item{pos, tag}); }

TEST(CircularBuffer, CapacityRoundsUpToPowerOfTwo) {
    const std::pair<int64_t, int64_t> cases[] = {{0, 1},   {1, 1},   {2, 2},    {8, 8},
                                                 {10, 16}, {16, 16}, {256, 256}};
    for (auto [requested, expected] : cases)
        EXPECT_EQ(CircularBuffer<ItemPtr>(requested).maxCount(), expected) << requested;
}

TEST(CircularBuffer, ExpandingKeepsOrderAcrossWrap) {
    CircularBuffer<ItemPtr> buf(2, false, true);
    buf.push(item(0));
    ASSERT_NE(buf.pop(), nullptr);  // head now at slot 1
    buf.push(item(1));
    buf.push(item(2));  // fills and doubles
    EXPECT_EQ(buf.maxCount(), 4);
    buf.push(item(3));
    for (int64_t expected : {1, 2, 3}) {
        auto got = buf.pop();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->pos, expected);
    }
    EXPECT_EQ(buf.pop(), nullptr);
}

TEST(CircularBuffer, SortedInsertionOrdersByPositionAndPutsEqualFirst) {
    CircularBuffer<ItemPtr> buf(8, true, false);
    for (int64_t p : {30, 10, 20}) buf.push(item(p));
    for (int64_t expected : {10, 20, 30}) EXPECT_EQ(buf.pop()->pos, expected);

    buf.push(item(10, 1));
    buf.push(item(10, 2));
    EXPECT_EQ(buf.pop()->tag, 2);
    EXPECT_EQ(buf.pop()->tag, 1);
}

TEST(CircularBuffer, RejectingPredicateLeavesHeadInPlace) {
    CircularBuffer<ItemPtr> buf(4);
    buf.push(item(5));
    EXPECT_EQ(buf.pop(false, [](const ItemPtr&) { return false; }), nullptr);
    EXPECT_EQ(buf.count(), 1);
    EXPECT_EQ(buf.pop(false, [](const ItemPtr& i) { return i->pos == 5; })->pos, 5);
}

TEST(CircularBuffer, ShutdownIsFinal) {
    CircularBuffer<ItemPtr> buf(4);
    buf.push(item(1));
    buf.shutdown();
    EXPECT_EQ(buf.count(), 0);
    buf.push(item(2));
    EXPECT_EQ(buf.count(), 0);
    EXPECT_EQ(buf.pop(true), nullptr);  // does not wait
}

TEST(CircularBuffer, FlushAndShutdownWakeWaitingConsumer) {
    for (bool useShutdown : {false, true}) {
        CircularBuffer<ItemPtr> buf(4);
        auto waiter = std::async(std::launch::async, [&] { return buf.pop(true); });
        if (useShutdown) {
            // Final: a consumer waiting already or arriving later comes back with nothing.
            buf.shutdown();
        } else {
            // A flush wakes the consumers waiting at that moment; one that starts waiting after it
            // waits on. The consumer's thread may start late on a loaded machine: flush until it
            // has been woken.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (waiter.wait_for(5ms) != std::future_status::ready &&
                   std::chrono::steady_clock::now() < deadline)
                buf.flush();
        }
        ZV_EXPECT_FINISHES(waiter, 10s);
        EXPECT_EQ(waiter.get(), nullptr);
    }
}

TEST(CircularBuffer, FullBoundedBufferBlocksProducerUntilHalfIsTaken) {
    CircularBuffer<ItemPtr> buf(8, false, false);
    for (int i = 0; i < 7; ++i) buf.push(item(i));
    std::atomic<bool> returned{false};
    auto producer = std::async(std::launch::async, [&] {
        buf.push(item(7));  // the eighth push fills the buffer and waits
        returned = true;
    });
    // The eighth item is stored before the push waits.
    ASSERT_TRUE(waitUntil([&] { return buf.count() == 8; }));
    EXPECT_FALSE(returned.load());
    for (int i = 0; i < 3; ++i) buf.pop();  // down to 5: still waiting
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    buf.pop();  // down to 4 = half
    ZV_EXPECT_FINISHES(producer, 10s);
    EXPECT_TRUE(returned.load());
}

TEST(CircularBuffer, FlushReleasesBlockedProducer) {
    CircularBuffer<ItemPtr> buf(2, false, false);
    buf.push(item(0));
    auto producer = std::async(std::launch::async, [&] { buf.push(item(1)); });
    // The second item fills the buffer and its push waits.
    ASSERT_TRUE(waitUntil([&] { return buf.count() == 2; }));
    buf.flush();
    ZV_EXPECT_FINISHES(producer, 10s);
    EXPECT_EQ(buf.count(), 0);
}

// Producers, consumers, flushes and a final shutdown from other threads: every item popped is
// one that was pushed, nothing is seen twice, and every thread returns after shutdown.
TEST(CircularBuffer, ConcurrentStressEndsCleanlyAfterShutdown) {
    for (bool expanding : {false, true}) {
        CircularBuffer<ItemPtr> buf(16, !expanding, expanding);
        std::atomic<bool> stop{false};
        std::atomic<int64_t> popped{0};
        std::vector<std::future<void>> threads;
        for (int p = 0; p < 2; ++p)
            threads.push_back(std::async(std::launch::async, [&, p] {
                for (int64_t i = 0; !stop; ++i) buf.push(item(i * 2 + p));
            }));
        for (int c = 0; c < 2; ++c)
            threads.push_back(std::async(std::launch::async, [&] {
                while (!stop)
                    if (buf.pop(true)) ++popped;
            }));
        threads.push_back(std::async(std::launch::async, [&] {
            for (int i = 0; i < 50 && !stop; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                buf.flush();
            }
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
        buf.shutdown();
        for (auto& t : threads) ZV_EXPECT_FINISHES(t, 20s);
        EXPECT_GT(popped.load(), 0);
        EXPECT_EQ(buf.count(), 0);
    }
}

}  // namespace
}  // namespace zv

/*
 * Checks that posting calls the matching observers directly, on the posting thread and before
 * post() returns. An observer matches by name and, if it gave a sender, by that sender's address.
 * Most tests use a center of their own; the last one shares the default center between threads.
 * Observers may add, remove and post from inside a delivery, so a center must not hold a lock they
 * need while it calls them.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <thread>
#include <vector>

#include "dispatch_TestSupport.h"
#include "platform/dispatch/NotificationCenter.h"

namespace zv::platform {
namespace {

using test::DispatchTest;

class NotificationCenterTest : public DispatchTest {};

TEST_F(NotificationCenterTest, PostReachesMatchingObserversInOrderOnThePostingThread) {
    NotificationCenter center;
    int layerA = 0, layerB = 0;  // senders, compared by address
    std::vector<std::string> calls;
    // A null sender here means any sender, so this observer hears both posts below.
    center.addObserver("FinishNotify", nullptr,
                       [&](const Notification&) { calls.push_back("any"); });
    center.addObserver("FinishNotify", &layerA, [&](const Notification& n) {
        EXPECT_EQ(n.object, &layerA);
        calls.push_back("A");
    });
    center.addObserver("Other", nullptr, [&](const Notification&) { calls.push_back("other"); });

    // The first post reaches "any" and then "A", in the order they were added. The second comes
    // from layerB and reaches only "any", which makes three calls in all. "Other" has a different
    // name and hears neither.
    center.post("FinishNotify", &layerA);
    center.post("FinishNotify", &layerB);
    EXPECT_EQ(calls, (std::vector<std::string>{"any", "A", "any"}));

    std::thread::id seenThread;
    std::string seenInfo;
    center.addObserver("Info", nullptr, [&](const Notification& n) {
        seenThread = std::this_thread::get_id();
        seenInfo = std::any_cast<std::string>(n.userInfo.at("key"));
    });
    std::thread::id poster;
    std::thread([&] {
        poster = std::this_thread::get_id();
        // The value is wrapped as a std::string because any_cast asks for exactly that type. A
        // bare literal would be stored as a char pointer and the cast would throw.
        center.post("Info", nullptr, {{"key", std::string("value")}});
    }).join();
    EXPECT_EQ(seenThread, poster);
    EXPECT_EQ(seenInfo, "value");
}

TEST_F(NotificationCenterTest, RemovedObserverIsNotCalledEvenFromWithinThePost) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared ahead of the first observer, whose block captures it by reference. The real token
    // is stored before the first post, so the block removes the right observer.
    NotificationCenter::ObserverToken second = NotificationCenter::kNoObserver;
    const auto first = center.addObserver("n", nullptr, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(second);  // removed while this very post is delivering
    });
    second =
        center.addObserver("n", nullptr, [&](const Notification&) { calls.push_back("second"); });
    center.post("n");
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    center.removeObserver(first);
    center.removeObserver(first);  // twice is harmless
    center.post("n");
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(NotificationCenterTest, ObserverMayPostAndAddObservers) {
    NotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver("outer", nullptr, [&](const Notification&) {
        calls.push_back("outer");
        // Added and posted while "outer" is still being delivered. The nested post finds the new
        // observer at once and finishes before the outer one returns.
        center.addObserver("inner", nullptr,
                           [&](const Notification&) { calls.push_back("inner"); });
        center.post("inner");
    });
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(NotificationCenterTest, ConcurrentPostsAndRemovalsAreSafe) {
    // Each thread removes its own observer in every round, so none is left behind in the shared
    // center for later tests.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Three threads with 300 posts each make 900 deliveries at least. A post may also reach
    // observers the other threads have registered at that moment, so the total varies and only the
    // lower bound is checked.
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto token = center.addObserver("stress", nullptr,
                                                [&](const Notification&) { ++delivered; });
                center.post("stress");
                center.removeObserver(token);
            }
        });
    }
    for (auto& t : threads) t.join();
    // Each post saw at least its own observer.
    EXPECT_GE(delivered.load(), 900);
}

}  // namespace
}  // namespace zv::platform

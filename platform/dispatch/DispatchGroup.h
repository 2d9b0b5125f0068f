#pragma once
// A dispatch group: counts outstanding work (enter/leave), lets threads wait for it to drain and
// runs notify callbacks when it does.
//
// Threads: all functions may be called from any thread; the count and pending callbacks are
// guarded by `mutex_`; callbacks are handed to their queue outside the lock.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zv::platform {

class OperationQueue;

class DispatchGroup {
  public:
    void enter();
    // An unbalanced leave (more leaves than enters) is ignored and returns false.
    bool leave();

    // Blocks until the count is zero.
    void wait();
    // False when the time ran out first.
    bool waitFor(double seconds);

    // Runs `fn` once the count is zero (at once if it is zero now): on `queue`, or on the main
    // queue when `queue` is null.
    void notify(std::function<void()> fn, std::shared_ptr<OperationQueue> queue = nullptr);

    // enter(), then `fn` on `queue`, then leave().
    void async(const std::shared_ptr<OperationQueue>& queue, std::function<void()> fn);

  private:
    struct Pending {
        std::function<void()> fn;
        std::shared_ptr<OperationQueue> queue;
    };
    static void dispatch(Pending pending);

    std::mutex mutex_;  // guards both fields below
    std::condition_variable cv_;
    long count_ = 0;
    std::vector<Pending> notifications_;
};

}  // namespace zv::platform

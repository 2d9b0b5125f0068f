#pragma once
// A condition variable with its own lock, used the way the engine's read loop and ring buffers
// use one: lock(), look at the state, wait() while it is not right, unlock(); a waker changes the
// state under the same lock before signal() or broadcast(), so no wake-up is lost.
// Satisfies BasicLockable, so std::lock_guard<Condition> and std::unique_lock<Condition> work.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zv::platform {

class Condition {
  public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

    // The caller holds the lock; it is released while waiting and held again on return.
    // Wake-ups may be spurious: re-check the state after every return.
    void wait();
    // As wait() with a limit; false when the time ran out.
    bool waitFor(double seconds);
    // Waits (lock held) until `ready` is true.
    template <class Predicate>
    void wait(Predicate ready) {
        while (!ready()) wait();
    }

    // Wakes one waiter / every waiter. May be called with or without the lock held.
    void signal() { cv_.notify_one(); }
    void broadcast() { cv_.notify_all(); }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace zv::platform

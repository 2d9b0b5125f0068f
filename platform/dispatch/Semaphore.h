#pragma once
// A counting semaphore: signal() adds one, wait() takes one, blocking while the count is zero.
// Created with 1 it serves as a mutex that any thread may release (the object pool uses it so).
#include <condition_variable>
#include <mutex>

namespace zv::platform {

class Semaphore {
  public:
    explicit Semaphore(long initialCount = 0) : count_(initialCount) {}

    void signal();
    void wait();
    // False when the time ran out before a count could be taken.
    bool waitFor(double seconds);
    bool tryWait();

  private:
    std::mutex mutex_;  // guards count_
    std::condition_variable cv_;
    long count_;
};

}  // namespace zv::platform

/*
 * Finished frames pass through a lock-free ring from push() to drain(), which the release thread
 * runs after each timed wait and the destructor runs once more after joining it.
 */
#include "audio/FrameReleaseQueue.h"

#include <chrono>

#include "platform/dispatch/ThreadName.h"

namespace zv {

FrameReleaseQueue::FrameReleaseQueue() : thread_([this] { run(); }) {}

FrameReleaseQueue::~FrameReleaseQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    drain();
}

bool FrameReleaseQueue::push(std::shared_ptr<MEFrame>& frame) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    // Both counters only grow and are reduced modulo kCapacity at the slot: tail 260 with head 4
    // means 256 queued, so full.
    if (tail - head_.load(std::memory_order_acquire) >= kCapacity) return false;
    slots_[tail % kCapacity] = std::move(frame);
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

size_t FrameReleaseQueue::pendingCount() const {
    return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
}

void FrameReleaseQueue::drain() {
    size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    for (; head != tail; ++head) {
        slots_[head % kCapacity].reset();
        // Published only after the reset, so push() cannot refill a slot still being emptied.
        head_.store(head + 1, std::memory_order_release);
    }
}

void FrameReleaseQueue::run() {
    platform::setCurrentThreadName("OrvPlayer_AudioGraphPlayer_release");
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(kWakeIntervalMs), [this] { return stop_; });
        // Dropping frames unlocked keeps the destructor from waiting on mutex_ to set stop_.
        lock.unlock();
        drain();
        lock.lock();
    }
}

}  // namespace zv

/*
 * Runs the thread that empties the ring of finished frames at timed intervals, with one last drain
 * at shutdown after that thread has been joined.
 */
#include "audio/FrameReleaseQueue.h"

#include <chrono>

#include "platform/dispatch/ThreadName.h"

namespace zv {

// thread_ is declared last, so everything run() uses is already constructed when it starts.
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

bool FrameReleaseQueue::push(std::shared_ptr<MEFrame>& frame) { return ring_.push(frame); }

size_t FrameReleaseQueue::pendingCount() const { return ring_.size(); }

void FrameReleaseQueue::drain() {
    while (ring_.front() != nullptr) ring_.pop();
}

void FrameReleaseQueue::run() {
    platform::setCurrentThreadName("OrvPlayer_AudioGraphPlayer_release");
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(kWakeIntervalMs), [this] { return stop_; });
        // Frames are dropped with mutex_ released, so the destructor can set stop_ meanwhile.
        lock.unlock();
        drain();
        lock.lock();
    }
}

}  // namespace zv

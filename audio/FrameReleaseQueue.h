#pragma once
// Takes frames that the real-time audio thread has finished with and drops them on a thread of
// its own. Dropping the last reference to an audio frame returns its planes to the shared object
// pool, which locks and may allocate: neither may happen on the audio thread.
//
// Threads:
//   - push() runs on the audio thread (the only producer); it never allocates, locks or waits;
//   - "OrvPlayer_AudioGraphPlayer_release" (the only consumer) wakes every few milliseconds or
//     on shutdown and drops what has been pushed;
//   - the frames are handed over in ring_ (SpscRing: atomics); stop_ is guarded by mutex_, which
//     only the owner and the release thread take.
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/model/ObjectQueueItem.h"
#include "engine/model/SpscRing.h"

namespace zv {

class FrameReleaseQueue {
  public:
    FrameReleaseQueue();
    ~FrameReleaseQueue();  // stops the thread and drops everything still queued
    FrameReleaseQueue(const FrameReleaseQueue&) = delete;
    FrameReleaseQueue& operator=(const FrameReleaseQueue&) = delete;

    // Audio thread. Moves the frame into the queue; when the queue is full the frame stays with
    // the caller (returns false), who then has no better choice than to drop it in place.
    bool push(std::shared_ptr<MEFrame>& frame);

    // Frames pushed and not yet dropped (approximate while both threads run).
    size_t pendingCount() const;

  private:
    void run();
    void drain();

    // 256 slots: at a 20 ms wake-up even 128-sample frames at 16× speed fit.
    static constexpr size_t kCapacity = 256;
    // Short enough that a frame's planes are back in the pool before the decoder wants them.
    static constexpr int kWakeIntervalMs = 20;

    // Producer: the audio thread; consumer: the release thread (and the owner's final drain,
    // once that thread has ended).
    SpscRing<std::shared_ptr<MEFrame>, kCapacity> ring_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace zv

#pragma once
// The media source's sound on its way to the real-time audio thread. Taking a frame off the
// audio track's output queue locks that queue and sets off the capacity notices (the buffering
// policy, the read loop's resumption, the player's loading reports and its posts to the main
// thread), none of which may run on the audio thread. So the audio thread reads a lock-free ring
// of frames, and a worker of this room's own takes the frames off the queue into the ring, and
// does there what a take sets off. The audio thread only wakes it.
//
// Each frame in the ring carries the run of the queue it was taken from (the queue's count of
// flushes, read with the take): a seek that has flushed the queue since makes it stale, and the
// audio thread passes it back to the worker to drop instead of playing it, as if it had still
// been in the queue when the seek flushed it. The end of the track is asked for only once the
// audio thread has found the ring empty, as it was when the audio thread took from the queue
// itself.
//
// Threads
//   real-time audio thread (the ring's only consumer, the spent ring's only producer): head,
//       take, wake. Never allocates, locks or waits: the rings are atomics, and the wake is a
//       flag and a POSIX semaphore post (async-signal-safe: an atomic add and, with a waiter, a
//       futex wake; no lock).
//   "<name>" worker (the ring's only producer, the spent ring's only consumer): waits for a
//       wake, then runs the owner's serve step, which calls dropSpent and fill. A batch thread
//       (SCHED_BATCH), so that waking it never preempts the audio thread that woke it. It holds the
//       owner only while serving (the serve step locks a weak reference), so the owner may be
//       destroyed there, on the worker: the worker then lets itself go instead of joining.
//   owner (the media source): construction, start, destruction (stops and joins the worker).
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/model/ObjectQueueItem.h"
#include "engine/model/SpscRing.h"

namespace zv {

class PlayerItemTrackProtocol;

class SoundFeed {
  public:
    // Frames held for the audio thread: about 0.4 s of the usual 1024-sample frames, enough to
    // play on through a worker kept from running that long by a loaded machine.
    static constexpr size_t kRingFrames = 16;

    explicit SoundFeed(std::string threadName) : threadName_(std::move(threadName)) {}
    ~SoundFeed();  // stops the worker
    // Starts the worker (owner, once): `serve` runs on it after every wake, and returns false
    // once the owner is gone.
    void start(std::function<bool()> serve);
    SoundFeed(const SoundFeed&) = delete;
    SoundFeed& operator=(const SoundFeed&) = delete;

    // --- audio thread ---
    // The next frame of the queue's current run `run`, left in the ring; null when there is
    // none. Stale frames before it go back to the worker.
    const MEFrame* head(uint64_t run);
    // Takes the frame head() returned.
    std::shared_ptr<MEFrame> take();
    // Asks the worker to serve when there is something to do: at once when `foundNothing`
    // (head() returned null, so the end of the track may be asked for) or `always`, otherwise
    // once the ring is down to half, so that a wake-up (a system call and a thread switch) comes
    // only every few frames.
    void wake(bool foundNothing, bool always);

    // --- worker, inside the serve step ---
    // Drops the frames the audio thread passed back.
    void dropSpent();
    // Moves what the track's output queue holds into the ring while there is room; asks the
    // queue once even when it is empty if the audio thread found the ring empty (an end of
    // track is reported on such a take).
    void fill(PlayerItemTrackProtocol& audio);

  private:
    struct Entry {
        std::shared_ptr<MEFrame> frame;
        uint64_t run = 0;
    };
    // What the worker shares with the thread itself, which may outlive this room by a moment
    // (when the owner dies on the worker).
    struct Shared {
        Shared();
        ~Shared();
        sem_t wake;
        // A wake is pending. Set: audio thread (posting only when it was not); cleared: worker
        // before it serves.
        std::atomic<bool> wakePending{false};
        std::atomic<bool> stop{false};  // written: owner (destruction); read: worker
        std::function<bool()> serve;    // set before the worker starts; worker only after
    };
    static void run(const std::shared_ptr<Shared>& shared);

    const std::string threadName_;
    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    // Decoded frames for the audio thread; producer: worker, consumer: audio thread.
    SpscRing<Entry, kRingFrames> ring_;
    // Stale frames back to the worker; producer: audio thread, consumer: worker. Larger than the
    // ring, so that a whole ring gone stale twice between two serve steps still fits.
    SpscRing<std::shared_ptr<MEFrame>, 2 * kRingFrames> spent_;
    // The audio thread's last request found nothing in the ring. Written: audio thread (each
    // request); taken: worker.
    std::atomic<bool> foundNothing_{false};
    std::thread thread_;
};

}  // namespace zv

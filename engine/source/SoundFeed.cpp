#include "engine/source/SoundFeed.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>

#include "engine/pipeline/PlayerItemTrackProtocol.h"
#include "platform/dispatch/ThreadName.h"

namespace zv {

SoundFeed::Shared::Shared() { sem_init(&wake, 0, 0); }

SoundFeed::Shared::~Shared() { sem_destroy(&wake); }

void SoundFeed::start(std::function<bool()> serve) {
    shared_->serve = std::move(serve);
    thread_ = std::thread([shared = shared_, name = threadName_] {
        platform::setCurrentThreadName(name);
        // Woken by the audio thread, an ordinary thread would take the core from it there and
        // then, when it is not a real-time one itself: a batch thread waits for the scheduler's
        // next tick instead. The ring leaves the worker a tenth of a second and more.
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
        run(shared);
    });
}

SoundFeed::~SoundFeed() {
    if (!thread_.joinable()) return;
    shared_->stop.store(true);
    sem_post(&shared_->wake);
    // The owner's last reference can go inside the worker's serve step: the worker cannot wait
    // for itself, and ends by itself once that step returns (it finds stop set).
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void SoundFeed::run(const std::shared_ptr<Shared>& shared) {
    while (!shared->stop.load()) {
        if (sem_wait(&shared->wake) != 0 && errno == EINTR) continue;
        if (shared->stop.load()) return;
        shared->wakePending.store(false);
        if (!shared->serve()) return;
    }
}

// --- audio thread ---

const MEFrame* SoundFeed::head(uint64_t run) {
    while (Entry* entry = ring_.front()) {
        if (entry->frame && entry->run == run) return entry->frame.get();
        // A frame from before the queue's last flush: it would have been flushed with it. The
        // worker drops it; when its ring is full, the frame waits in place for the next call.
        if (entry->frame && !spent_.push(entry->frame)) return nullptr;
        ring_.pop();
    }
    return nullptr;
}

std::shared_ptr<MEFrame> SoundFeed::take() {
    if (ring_.front() == nullptr) return nullptr;
    return ring_.pop().frame;
}

void SoundFeed::wake(bool foundNothing, bool always) {
    foundNothing_.store(foundNothing);
    if (!foundNothing && !always && ring_.size() > kRingFrames / 2) return;
    if (!shared_->wakePending.exchange(true)) sem_post(&shared_->wake);
}

// --- worker ---

void SoundFeed::dropSpent() {
    while (spent_.front() != nullptr) spent_.pop();
}

void SoundFeed::fill(PlayerItemTrackProtocol& audio) {
    while (ring_.room() > 0) {
        // An empty queue is asked only for the end of the track, and only once the audio thread
        // has asked for more than the ring held.
        if (audio.queuedFrameCount() == 0 && !(ring_.empty() && foundNothing_.exchange(false)))
            return;
        Entry entry;
        entry.frame = audio.takeFrame(entry.run);
        if (!entry.frame) return;
        ring_.push(entry);
    }
}

}  // namespace zv

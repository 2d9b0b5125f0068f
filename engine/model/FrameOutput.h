#pragma once
// The contract between the media source (as render source) and the two outputs.
#include <atomic>
#include <memory>
#include <mutex>

#include "engine/model/MediaType.h"
#include "engine/model/ObjectQueueItem.h"

namespace zv {

// What the outputs call. nextOutputFrame(audio) and setAudioTime run on the real-time audio
// thread and must never allocate, free, lock or wait (whatever a take sets off belongs on a
// thread of the source's own); the video calls run on the main thread at display refresh.
// nextOutputFrame hands the frame over: it is taken off its queue and the caller holds it from
// then on (its buffers go back to the pool when the caller drops it). A null frame means nothing
// is due yet (or the queue is empty, or the source is not open); the output shows what it showed
// last, or plays silence, and asks again at its next refresh or render cycle.
class OutputRenderSourceDelegate {
  public:
    virtual ~OutputRenderSourceDelegate() = default;
    virtual double currentPlaybackTime() const = 0;
    virtual std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) = 0;
    // The frame due at hostTime (platform::mediaClockSeconds): the display asks for the refresh
    // it draws, which a busy main thread may reach late. Sources that cannot look at another
    // moment answer for now.
    virtual std::shared_ptr<MEFrame> nextOutputFrameAt(MediaType type, double hostTime) {
        (void)hostTime;
        return nextOutputFrame(type);
    }
    virtual void setAudioTime(MediaTime time) = 0;
    virtual void setVideoTime(MediaTime time) = 0;
};

// Implemented by the audio output and the video view. The render source is held weakly here;
// the audio output also keeps it alive while it is set, so that it is never destroyed on the
// audio thread.
class FrameOutput {
  public:
    virtual ~FrameOutput() = default;

    std::shared_ptr<OutputRenderSourceDelegate> renderSource() const {
        std::lock_guard lock(renderSourceMutex_);
        return renderSource_.lock();
    }
    virtual void setRenderSource(std::weak_ptr<OutputRenderSourceDelegate> source) {
        std::lock_guard lock(renderSourceMutex_);
        renderSource_ = std::move(source);
    }
    bool isPaused() const { return isPaused_.load(); }
    virtual void setPaused(bool paused) { isPaused_.store(paused); }

  private:
    mutable std::mutex renderSourceMutex_;  // guards renderSource_ (set on main, read by outputs)
    std::weak_ptr<OutputRenderSourceDelegate> renderSource_;
    std::atomic<bool> isPaused_{false};
};

}  // namespace zv

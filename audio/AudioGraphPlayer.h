#pragma once
// The sound output and the source of the audio clock. A fixed chain of audio units
//
//     render callback → time-pitch → dynamics processor → mixer → default output
//
// pulls decoded AudioFrames (planar float in the graph's format) from the render source on the
// real-time audio thread, copies them sample-exact into the buffers asked for, and after every
// output cycle reports the media time of the data just handed on as the audio clock.
//
// Threads:
//   - owner's thread (the player): construction, parameters, pause flag, render-source changes,
//     destruction;
//   - the real-time audio thread (SDL's, or the output's null thread): the render callback and
//     the post-render notification. They alone touch currentRender_, currentRenderReadOffset_
//     and nextRenderPosition_; they never allocate, lock or wait, and neither do the render
//     source's calls they make (nextOutputFrame(audio), setAudioTime: see FrameOutput.h).
//     Finished frames go to releaseQueue_, whose thread drops them (dropping may return planes
//     to the pool);
//   - shared: sourceForAudio_ (a plain pointer: written by the owner, loaded by the audio thread
//     at each use, which it brackets with audioInSource_) and the unit parameters (atomics in
//     the units). The owner keeps the render source alive (heldSource_) and lets go of one it
//     replaced only once the audio thread is out of it, so a source is never destroyed on the
//     audio thread.
#include <algorithm>
#include <atomic>
#include <memory>

#include "audio/AudioPlayer.h"
#include "audio/FrameReleaseQueue.h"
#include "engine/model/AudioFrame.h"
#include "engine/model/FrameOutput.h"
#include "platform/audio/AudioGraph.h"

namespace zv {

class AudioGraphPlayer final : public AudioPlayer, public FrameOutput {
  public:
    // Builds and initialises the graph (not started) for OrvOptions::outputSampleRate,
    // outputChannelCount and renderSliceMaxFrames.
    AudioGraphPlayer();
    // Stops, uninitialises, closes and disposes of the graph.
    ~AudioGraphPlayer() override;
    AudioGraphPlayer(const AudioGraphPlayer&) = delete;
    AudioGraphPlayer& operator=(const AudioGraphPlayer&) = delete;

    // AudioPlayer
    void setPlaybackRate(float rate) override;
    float volume() const override;
    void setVolume(float volume) override;
    bool isMuted() const override;
    void setIsMuted(bool muted) override;
    float attackTime() const override;
    void setAttackTime(float seconds) override;
    float releaseTime() const override;
    void setReleaseTime(float seconds) override;
    float threshold() const override;
    void setThreshold(float decibels) override;
    float expansionRatio() const override;
    void setExpansionRatio(float ratio) override;
    float masterGain() const override;
    void setMasterGain(float decibels) override;

    // FrameOutput
    void setRenderSource(std::weak_ptr<OutputRenderSourceDelegate> source) override;
    // true stops the graph, false starts it (each only when not already so).
    void setPaused(bool paused) override;
    // A seek: the rest of the frame being played is from the old place and is not played (nor
    // reported as the clock); the next render starts with the new place's first frame. Any
    // thread; the audio thread carries it out at its next render.
    void flush() { flushRequested_.store(true, std::memory_order_release); }

    // Media seconds by which the reported clock runs ahead of what is audible: the output
    // device's buffer, at the play rate. (What the time-pitch stretcher holds changes as it runs
    // and is taken off the reported time at every render instead.) A player that wants the
    // picture to match the sound shows the frame due at clock − latencySeconds().
    double latencySeconds() const {
        const double stretcher =
            audioUnitForTimePitch_ != nullptr ? audioUnitForTimePitch_->latencySeconds() : 0.0;
        return std::max(0.0, graph_.latencySeconds() - stretcher);
    }

    // The graph, for tests and benchmarks that drive the pull path without a device.
    platform::AudioGraph& graph() { return graph_; }
    const platform::AudioStreamBasicDescription& audioStreamBasicDescription() const {
        return audioStreamBasicDescription_;
    }
    // Audio-thread state; read only while the graph is stopped.
    int64_t currentRenderReadOffset() const { return currentRenderReadOffset_; }
    bool hasCurrentRender() const { return currentRender_ != nullptr; }

  private:
    static platform::OSStatus renderCallback(void* refCon,
                                             platform::AudioUnitRenderActionFlags* flags,
                                             const platform::AudioTimeStamp* timeStamp,
                                             uint32_t bus, uint32_t frames,
                                             platform::AudioBufferList* ioData);
    static platform::OSStatus renderNotify(void* refCon,
                                           platform::AudioUnitRenderActionFlags* flags,
                                           const platform::AudioTimeStamp* timeStamp, uint32_t bus,
                                           uint32_t frames, platform::AudioBufferList* ioData);
    void render(uint32_t frames, platform::AudioBufferList& io);  // audio thread
    void reportPlayedTime();                                      // audio thread
    void retire(std::shared_ptr<MEFrame> frame);                  // audio thread

    float parameter(platform::AudioUnit* unit, platform::AudioUnitParameterID id,
                    platform::AudioUnitScope scope, float fallback) const;
    void setParameter(platform::AudioUnit* unit, platform::AudioUnitParameterID id,
                      platform::AudioUnitScope scope, float value);

    // Owner's thread; fixed after construction.
    platform::AudioGraph graph_;
    platform::AudioUnit* audioUnitForMixer_ = nullptr;
    platform::AudioUnit* audioUnitForTimePitch_ = nullptr;
    platform::AudioUnit* audioUnitForDynamicsProcessor_ = nullptr;
    platform::AudioStreamBasicDescription audioStreamBasicDescription_;

    // Audio thread only (while the graph runs).
    int64_t currentRenderReadOffset_ = 0;
    // Where the frame after the current one should start (its position plus duration); -1
    // before the first. Audio thread only.
    int64_t nextRenderPosition_ = -1;
    std::shared_ptr<AudioFrame> currentRender_;

    // The audio thread's use of the render source: the pointer is loaded after audioInSource_ is
    // set and used until it is cleared. Sequentially consistent, so an owner that has published a
    // new pointer and then finds audioInSource_ clear knows the old one is no longer in use.
    OutputRenderSourceDelegate* enterSource();  // audio thread
    void leaveSource();                         // audio thread
    // Owner's thread: the render source set, held so that it lives while the audio thread may
    // use it.
    std::shared_ptr<OutputRenderSourceDelegate> heldSource_;
    // Written: owner; read: audio thread.
    std::atomic<OutputRenderSourceDelegate*> sourceForAudio_{nullptr};
    // The audio thread is inside the render source. Written: audio thread; read: owner.
    std::atomic<bool> audioInSource_{false};
    // A seek's flush asked for. Written: the player (set); the audio thread (taken).
    std::atomic<bool> flushRequested_{false};
    FrameReleaseQueue releaseQueue_;
};

}  // namespace zv

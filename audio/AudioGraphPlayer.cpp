/*
 * Builds the chain of audio units, feeds it from decoded frames and derives the audio clock from
 * how far those frames have been read. The time-pitch unit pulls through renderCallback into
 * render(), which keeps a partly read frame and its offset from one call to the next. When the
 * output unit finishes a cycle, renderNotify turns that frame and offset into a media time for the
 * render source. Calls into the source are bracketed by enterSource() and leaveSource(), which
 * setRenderSource() relies on when it swaps sources. Frames that are used up or flushed leave
 * through retire().
 */
#include "audio/AudioGraphPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/model/OrvOptions.h"

namespace zv {

using namespace platform;

namespace {

constexpr AudioComponentDescription kTimePitch{
    kAudioUnitTypeFormatConverter, kAudioUnitSubTypeNewTimePitch, kAudioUnitManufacturerApple};
constexpr AudioComponentDescription kMixer{kAudioUnitTypeMixer, kAudioUnitSubTypeEmbedded3DMixer,
                                           kAudioUnitManufacturerApple};
constexpr AudioComponentDescription kDynamicsProcessor{
    kAudioUnitTypeEffect, kAudioUnitSubTypeDynamicsProcessor, kAudioUnitManufacturerApple};
constexpr AudioComponentDescription kDefaultOutput{
    kAudioUnitTypeOutput, kAudioUnitSubTypeDefaultOutput, kAudioUnitManufacturerApple};

// What a dynamics setting reads as when its unit cannot answer.
constexpr float kUnreadableDynamicsValue = 1.0f;

// Samples are planar, so one step in a plane is one float, whatever the channel count.
constexpr size_t kBytesPerSample = sizeof(float);

}  // namespace

// Works in a fixed order: add nodes, open, connect, fetch the units, install callbacks, set slice
// size and formats, initialise. A unit that nodeInfo does not deliver stays null, and the later
// code checks for that.
AudioGraphPlayer::AudioGraphPlayer()
    : audioStreamBasicDescription_(planarFloatFormat(
          double(OrvOptions::outputSampleRate.load()),
          uint32_t(std::max<int32_t>(1, OrvOptions::outputChannelCount.load())))) {
    // Qualified so that the base version runs: the override would query graph_, which has no nodes
    // yet.
    FrameOutput::setPaused(true);  // created stopped

    AUNode timePitchNode = 0;
    AUNode mixerNode = 0;
    AUNode dynamicsNode = 0;
    AUNode outputNode = 0;
    graph_.addNode(kTimePitch, &timePitchNode);
    graph_.addNode(kMixer, &mixerNode);
    graph_.addNode(kDynamicsProcessor, &dynamicsNode);
    graph_.addNode(kDefaultOutput, &outputNode);
    graph_.open();
    // These connections set the signal path, not the order in which the nodes were added: dynamics
    // comes before the mixer, so volume and mute act on sound that is already compressed.
    graph_.connectNodeInput(timePitchNode, 0, dynamicsNode, 0);
    graph_.connectNodeInput(dynamicsNode, 0, mixerNode, 0);
    graph_.connectNodeInput(mixerNode, 0, outputNode, 0);

    AudioUnit* outputUnit = nullptr;
    graph_.nodeInfo(timePitchNode, nullptr, &audioUnitForTimePitch_);
    graph_.nodeInfo(dynamicsNode, nullptr, &audioUnitForDynamicsProcessor_);
    graph_.nodeInfo(mixerNode, nullptr, &audioUnitForMixer_);
    graph_.nodeInfo(outputNode, nullptr, &outputUnit);

    // The callback sits at the head of the chain, so the time-pitch unit decides how much is
    // pulled: at rate 2, a 512-frame output cycle consumes about 1024 source frames.
    graph_.setNodeInputCallback(timePitchNode, 0, {&AudioGraphPlayer::renderCallback, this});
    // The notification hangs on the last unit, so it follows output cycles, however many pulls the
    // time-pitch unit made within one.
    if (outputUnit != nullptr) outputUnit->addRenderNotify(&AudioGraphPlayer::renderNotify, this);

    const auto maxFrames = uint32_t(std::max<int32_t>(1, OrvOptions::renderSliceMaxFrames.load()));
    for (AudioUnit* unit :
         {audioUnitForTimePitch_, audioUnitForDynamicsProcessor_, audioUnitForMixer_}) {
        if (unit == nullptr) continue;
        unit->setMaximumFramesPerSlice(maxFrames);
        // The same format on both sides of each unit, so the planar floats that render() writes
        // pass along the chain in one layout.
        unit->setStreamFormat(kAudioUnitScopeInput, 0, audioStreamBasicDescription_);
        unit->setStreamFormat(kAudioUnitScopeOutput, 0, audioStreamBasicDescription_);
    }
    if (outputUnit != nullptr) {
        outputUnit->setMaximumFramesPerSlice(maxFrames);
        // Only the input side is set here; the other side of the output unit faces the device.
        outputUnit->setStreamFormat(kAudioUnitScopeInput, 0, audioStreamBasicDescription_);
    }
    graph_.initialize();
}

// The graph is stopped and taken down before currentRender_ is dropped, because the render
// callback uses that frame. The drop happens on the destroying thread and so needs no release
// queue.
AudioGraphPlayer::~AudioGraphPlayer() {
    graph_.stop();
    graph_.uninitialize();
    graph_.close();
    graph_.dispose();
    currentRender_.reset();
}

// --- AudioPlayer ---------------------------------------------------------------------------

float AudioGraphPlayer::parameter(AudioUnit* unit, AudioUnitParameterID id, AudioUnitScope scope,
                                  float fallback) const {
    float value = fallback;
    if (unit == nullptr || unit->getParameter(id, scope, 0, &value) != kNoErr) return fallback;
    return value;
}

// A missing unit makes this a no-op, and the status of the write is not passed on.
void AudioGraphPlayer::setParameter(AudioUnit* unit, AudioUnitParameterID id, AudioUnitScope scope,
                                    float value) {
    if (unit != nullptr) unit->setParameter(id, scope, 0, value);
}

void AudioGraphPlayer::setPlaybackRate(float rate) {
    setParameter(audioUnitForTimePitch_, kNewTimePitchParamRate, kAudioUnitScopeGlobal, rate);
}

float AudioGraphPlayer::volume() const {
    return parameter(audioUnitForMixer_, kMixerParamVolume, kAudioUnitScopeInput, 0.0f);
}
void AudioGraphPlayer::setVolume(float volume) {
    setParameter(audioUnitForMixer_, kMixerParamVolume, kAudioUnitScopeInput, volume);
}

// The mixer has an enable switch, so the sense is inverted: 0 means muted. An unreadable unit
// falls back to 1 and reads as not muted.
bool AudioGraphPlayer::isMuted() const {
    return parameter(audioUnitForMixer_, kMixerParamEnable, kAudioUnitScopeInput, 1.0f) == 0.0f;
}
// Leaves the volume parameter alone, so unmuting brings back the level set before.
void AudioGraphPlayer::setIsMuted(bool muted) {
    setParameter(audioUnitForMixer_, kMixerParamEnable, kAudioUnitScopeInput, muted ? 0.0f : 1.0f);
}

float AudioGraphPlayer::attackTime() const {
    return parameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamAttackTime,
                     kAudioUnitScopeGlobal, kUnreadableDynamicsValue);
}
void AudioGraphPlayer::setAttackTime(float seconds) {
    setParameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamAttackTime,
                 kAudioUnitScopeGlobal, seconds);
}

float AudioGraphPlayer::releaseTime() const {
    return parameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamReleaseTime,
                     kAudioUnitScopeGlobal, kUnreadableDynamicsValue);
}
void AudioGraphPlayer::setReleaseTime(float seconds) {
    setParameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamReleaseTime,
                 kAudioUnitScopeGlobal, seconds);
}

float AudioGraphPlayer::threshold() const {
    return parameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamThreshold,
                     kAudioUnitScopeGlobal, kUnreadableDynamicsValue);
}
void AudioGraphPlayer::setThreshold(float decibels) {
    setParameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamThreshold,
                 kAudioUnitScopeGlobal, decibels);
}

float AudioGraphPlayer::expansionRatio() const {
    return parameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamExpansionRatio,
                     kAudioUnitScopeGlobal, kUnreadableDynamicsValue);
}
void AudioGraphPlayer::setExpansionRatio(float ratio) {
    setParameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamExpansionRatio,
                 kAudioUnitScopeGlobal, ratio);
}

float AudioGraphPlayer::masterGain() const {
    return parameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamOverallGain,
                     kAudioUnitScopeGlobal, kUnreadableDynamicsValue);
}
void AudioGraphPlayer::setMasterGain(float decibels) {
    setParameter(audioUnitForDynamicsProcessor_, kDynamicsProcessorParamOverallGain,
                 kAudioUnitScopeGlobal, decibels);
}

// --- FrameOutput ---------------------------------------------------------------------------

void AudioGraphPlayer::setRenderSource(std::weak_ptr<OutputRenderSourceDelegate> source) {
    // An expired or empty source locks to null; render() then produces silence and no time is
    // reported.
    std::shared_ptr<OutputRenderSourceDelegate> held = source.lock();
    sourceForAudio_.store(held.get());
    // The audio thread, if it is inside the old source now, leaves it within the render call;
    // any later use loads the new pointer.
    while (audioInSource_.load()) std::this_thread::yield();
    // From here heldSource_ owns the new source and held the old one. Swapping before the wait
    // above would not hurt, but releasing the old one before it could destroy a source still in
    // use.
    std::swap(heldSource_, held);
    FrameOutput::setRenderSource(std::move(source));
    held.reset();  // the old source, off the audio thread
}

// Must be paired with leaveSource() even when it returns null, because the flag is set either way.
// Loading the pointer before setting the flag would let the owner see a clear flag and free the
// source just loaded.
OutputRenderSourceDelegate* AudioGraphPlayer::enterSource() {
    audioInSource_.store(true);
    return sourceForAudio_.load();
}

void AudioGraphPlayer::leaveSource() { audioInSource_.store(false); }

// The flag in the base is updated first, then the graph is brought into line with it.
void AudioGraphPlayer::setPaused(bool paused) {
    FrameOutput::setPaused(paused);
    bool running = false;
    if (graph_.isRunning(&running) == kNoErr) {
        // Already in the wanted state: for example paused false with running true.
        if (running == !paused) return;
        if (paused) {
            graph_.stop();
        } else {
            graph_.start();
        }
    } else if (!paused) {
        graph_.start();
    }
}

// --- Real-time path ------------------------------------------------------------------------

OSStatus AudioGraphPlayer::renderCallback(void* refCon, AudioUnitRenderActionFlags*,
                                          const AudioTimeStamp*, uint32_t, uint32_t frames,
                                          AudioBufferList* ioData) {
    if (ioData != nullptr) static_cast<AudioGraphPlayer*>(refCon)->render(frames, *ioData);
    return kNoErr;
}

OSStatus AudioGraphPlayer::renderNotify(void* refCon, AudioUnitRenderActionFlags* flags,
                                        const AudioTimeStamp*, uint32_t, uint32_t,
                                        AudioBufferList*) {
    // The notification comes both before and after a render. Only afterwards does the read offset
    // include the data of this cycle.
    if (flags != nullptr && (*flags & kAudioUnitRenderActionPostRender) != 0) {
        static_cast<AudioGraphPlayer*>(refCon)->reportPlayedTime();
    }
    return kNoErr;
}

// A successful push moves the frame out, while a failed one leaves it here. Null is accepted and
// ignored.
void AudioGraphPlayer::retire(std::shared_ptr<MEFrame> frame) {
    if (frame != nullptr && !releaseQueue_.push(frame)) frame.reset();  // queue full: drop here
}

// Fills each buffer with the requested frames, crossing source frames as needed. With 1024-sample
// frames and 512 requested, two calls use up one frame and the third fetches the next. A frame
// read to its end stays current until then, so reportPlayedTime() can still report its end.
void AudioGraphPlayer::render(uint32_t frames, AudioBufferList& io) {
    // The flag is taken even when no frame is held. nextRenderPosition_ is kept, so the first
    // frame after a seek is still compared with the old place.
    if (flushRequested_.exchange(false, std::memory_order_acq_rel) && currentRender_) {
        retire(std::move(currentRender_));
        currentRender_ = nullptr;
        currentRenderReadOffset_ = 0;
    }
    uint32_t remaining = frames;
    size_t written = 0;  // samples already written to each buffer
    while (remaining > 0) {
        if (currentRender_ == nullptr) {
            OutputRenderSourceDelegate* source = enterSource();
            std::shared_ptr<MEFrame> next =
                source != nullptr ? source->nextOutputFrame(MediaType::audio) : nullptr;
            leaveSource();
            // The cast shares ownership with next, so a frame of another type is still held by
            // next and can be retired below.
            currentRender_ = std::dynamic_pointer_cast<AudioFrame>(next);
            if (currentRender_ == nullptr) {
                retire(std::move(next));  // a frame of another type counts as none
                currentRenderReadOffset_ = 0;
                break;
            }
            // A frame that does not follow the last one: a seek. Units that average their
            // latency over time start again from what they hold now.
            const int64_t starts = currentRender_->position();
            // With position 1 and duration 1024, the next start expected is 1025. A frame at 1025
            // differs by 0 and passes; one at 44101 differs by 43076, more than its duration, and
            // counts as a jump.
            if (nextRenderPosition_ >= 0 &&
                std::llabs(starts - nextRenderPosition_) > currentRender_->duration() &&
                audioUnitForTimePitch_ != nullptr)
                audioUnitForTimePitch_->inputJumped();
            nextRenderPosition_ = starts + currentRender_->duration();
        }
        const AudioFrame& frame = *currentRender_;
        const auto& planes = frame.dataWrap().data();
        const auto& planeBytes = frame.dataWrap().size();
        // A frame claiming more samples than its planes hold would be read past their end.
        int64_t samples = frame.numberOfSamples();
        // The shortest plane sets the limit: 4096 bytes hold 1024 floats, so a claim of 2048
        // samples is cut to 1024.
        for (size_t i = 0; i < planeBytes.size(); ++i) {
            samples = std::min<int64_t>(samples, planeBytes[i] / int64_t(kBytesPerSample));
        }
        const int64_t available = samples - currentRenderReadOffset_;
        // Used up, or empty from the start. Nothing has been taken off remaining, so the loop
        // simply goes on to the next frame.
        if (available < 1) {
            retire(std::move(currentRender_));
            currentRender_ = nullptr;
            currentRenderReadOffset_ = 0;
            continue;
        }
        const auto n = uint32_t(std::min<int64_t>(remaining, available));
        for (uint32_t c = 0; c < io.numberBuffers; ++c) {
            auto* dst = static_cast<float*>(io.buffers[c].data);
            if (dst == nullptr) continue;
            // Channels are matched by index: a mono frame in a two-buffer request leaves the
            // second buffer silent rather than copying the first.
            const uint8_t* src = c < planes.size() ? planes[c] : nullptr;
            if (src != nullptr) {
                std::memcpy(dst + written, src + currentRenderReadOffset_ * kBytesPerSample,
                            n * kBytesPerSample);
            } else {
                // A missing plane is silence, not whatever the buffer held before.
                std::memset(dst + written, 0, n * kBytesPerSample);
            }
        }
        remaining -= n;
        written += n;
        currentRenderReadOffset_ += n;
    }
    // Whatever the source could not fill is silence, never stale data.
    for (uint32_t c = 0; c < io.numberBuffers; ++c) {
        auto* dst = static_cast<uint8_t*>(io.buffers[c].data);
        // With 300 of 512 frames written, from is 1200 and the last 848 of 2048 bytes are cleared.
        // A full buffer gives from equal to its size, and nothing is touched.
        const size_t from = written * kBytesPerSample;
        if (dst != nullptr && io.buffers[c].dataByteSize > from) {
            std::memset(dst + from, 0, io.buffers[c].dataByteSize - from);
        }
    }
}

// Interpolates within the current frame by the share of its samples already read, then takes off
// what the stretcher still holds. With no frame held, nothing is reported.
void AudioGraphPlayer::reportPlayedTime() {
    if (currentRender_ == nullptr) return;
    const AudioFrame& frame = *currentRender_;
    if (frame.numberOfSamples() <= 0) return;
    // Multiplied before dividing, as integer division of the offset alone would give 0 until the
    // end of the frame. Position 1025, duration 1024 and 512 of 1024 samples read give 1537.
    const int64_t position =
        frame.position() + frame.duration() * currentRenderReadOffset_ / frame.numberOfSamples();
    if (position < 1) return;
    MediaTime time = MediaTime::fromTimestamp(position, frame.timebase());
    // Away from a rate of 1 the stretcher holds media it has taken in and not yet given out
    // (a quarter of a second and more at double speed, and it changes as it runs): the time
    // reported is what leaves it, read afresh at every render, so the clock never runs that far
    // ahead of the sound.
    const double held =
        audioUnitForTimePitch_ != nullptr ? audioUnitForTimePitch_->latencySeconds() : 0.0;
    // Seconds are converted to ticks of the time's own scale: 0.25 s at a timescale of 44100 takes
    // off 11025.
    if (held > 0 && time.timescale > 0)
        time.value -= int64_t(std::llround(held * double(time.timescale)));
    if (OutputRenderSourceDelegate* source = enterSource()) source->setAudioTime(time);
    leaveSource();
}

}  // namespace zv

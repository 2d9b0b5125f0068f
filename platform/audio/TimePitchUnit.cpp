#include "platform/audio/TimePitchUnit.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv::platform {

namespace {

// SoundTouch works in sequences of a few hundred frames; asking it for less input than this
// per pull only multiplies the calls.
constexpr uint32_t kMinPullFrames = 256;
// A slice is filled in a handful of pulls even at the first, latency-filling render; this cap
// only guards against a stuck stretcher.
constexpr int kMaxPullsPerSlice = 64;
// Tempi the unit is primed with at initialise, so that SoundTouch's internal buffers have grown
// to their working size before the real-time thread uses them (growing allocates).
constexpr double kPrimingTempi[] = {0.5, 2.0, 4.0};
// Slices of zeros pushed through per priming tempo.
constexpr uint32_t kPrimingSlices = 4;
// Averaging time of the latency figure: several stretcher sequences, short enough to follow a
// rate change within a second.
constexpr double kLatencyAveragingSeconds = 0.5;

}  // namespace

TimePitchUnit::TimePitchUnit(const AudioComponentDescription& description)
    : AudioUnit(description) {
    // The platform's time-pitch unit accepts rates from 1/32 to 32.
    declareParameter({kNewTimePitchParamRate, kAudioUnitScopeGlobal, 1.0f / 32, 32.0f, 1.0f});
}

TimePitchUnit::~TimePitchUnit() = default;

double TimePitchUnit::latencySeconds() const {
    return latencySeconds_.load(std::memory_order_relaxed);
}

OSStatus TimePitchUnit::initializeUnit() {
    const uint32_t channels = format().channelsPerFrame;
    const uint32_t maxFrames = maximumFramesPerSlice();
    inputPlanes_.assign(size_t(channels) * maxFrames, 0.0f);
    interleaved_.assign(size_t(channels) * maxFrames, 0.0f);

    soundTouch_ = std::make_unique<soundtouch::SoundTouch>();
    soundTouch_->setSampleRate(unsigned(std::lround(format().sampleRate)));
    soundTouch_->setChannels(channels);
    soundTouch_->setPitch(1.0);
    for (double tempo : kPrimingTempi) {
        soundTouch_->setTempo(tempo);
        for (uint32_t i = 0; i < kPrimingSlices; ++i) {
            soundTouch_->putSamples(interleaved_.data(), maxFrames);
            while (soundTouch_->receiveSamples(interleaved_.data(), maxFrames) > 0) {
            }
        }
    }
    soundTouch_->clear();
    std::fill(interleaved_.begin(), interleaved_.end(), 0.0f);
    appliedRate_ = 1.0f;
    latencySeconds_.store(0, std::memory_order_relaxed);
    return kNoErr;
}

void TimePitchUnit::uninitializeUnit() {
    soundTouch_.reset();
    inputPlanes_ = {};
    interleaved_ = {};
}

OSStatus TimePitchUnit::process(AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp& timeStamp, uint32_t frames,
                                AudioBufferList& io) {
    const float rate = parameterValue(kNewTimePitchParamRate);
    if (rate == 1.0f) {
        if (appliedRate_ != 1.0f) {
            // Leaving the stretcher drops what it still holds (its latency, well under a tenth
            // of a second of media); draining it would play that at the old rate instead.
            soundTouch_->clear();
            appliedRate_ = 1.0f;
            latencySeconds_.store(0, std::memory_order_relaxed);
        }
        return pullInput(ioActionFlags, timeStamp, frames, io);
    }
    if (rate != appliedRate_) {
        soundTouch_->setTempo(rate);
        appliedRate_ = rate;
        framesIn_ = 0;
        framesOut_ = 0;
        smoothedLagFrames_ = -1;
        // Until measured, the stretcher's own figure for its start-up latency.
        latencySeconds_.store(
            soundTouch_->getSetting(SETTING_INITIAL_LATENCY) / format().sampleRate,
            std::memory_order_relaxed);
    }

    const uint32_t channels = format().channelsPerFrame;
    const uint32_t maxFrames = maximumFramesPerSlice();
    OSStatus status = kNoErr;
    for (int pulls = 0; soundTouch_->numSamples() < frames && pulls < kMaxPullsPerSlice; ++pulls) {
        const uint32_t missing = frames - soundTouch_->numSamples();
        const auto wanted = uint32_t(std::ceil(double(missing) * rate));
        const uint32_t pull = std::min(maxFrames, std::max(wanted, kMinPullFrames));

        AudioBufferList in;
        in.numberBuffers = channels;
        for (uint32_t c = 0; c < channels; ++c) {
            in.buffers[c].data = inputPlanes_.data() + size_t(c) * maxFrames;
            in.buffers[c].dataByteSize = pull * 4;
        }
        AudioUnitRenderActionFlags flags = 0;
        status = pullInput(&flags, timeStamp, pull, in);

        for (uint32_t c = 0; c < channels; ++c) {
            const float* src = inputPlanes_.data() + size_t(c) * maxFrames;
            for (uint32_t i = 0; i < pull; ++i) interleaved_[size_t(i) * channels + c] = src[i];
        }
        soundTouch_->putSamples(interleaved_.data(), pull);
        framesIn_ += pull;
    }

    const uint32_t got = soundTouch_->receiveSamples(interleaved_.data(), frames);
    for (uint32_t c = 0; c < std::min(io.numberBuffers, channels); ++c) {
        auto* dst = static_cast<float*>(io.buffers[c].data);
        if (dst == nullptr) continue;
        for (uint32_t i = 0; i < got; ++i) dst[i] = interleaved_[size_t(i) * channels + c];
        std::memset(dst + got, 0, size_t(frames - got) * sizeof(float));
    }

    framesOut_ += got;
    if (inputJumped_) {
        inputJumped_ = false;
        smoothedLagFrames_ = -1;
    }
    const double lag = std::max(0.0, framesIn_ - framesOut_ * double(rate));
    if (framesOut_ > 0) {
        const double weight =
            std::min(1.0, double(frames) / (kLatencyAveragingSeconds * format().sampleRate));
        smoothedLagFrames_ =
            smoothedLagFrames_ < 0 ? lag : smoothedLagFrames_ + weight * (lag - smoothedLagFrames_);
        latencySeconds_.store(smoothedLagFrames_ / format().sampleRate, std::memory_order_relaxed);
    }
    return status;
}

}  // namespace zv::platform

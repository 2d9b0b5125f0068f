/*
 * Scales the pulled input in place by one gain, read once per render call. Enable and volume fold
 * into that gain: 0 when disabled, otherwise the volume. A gain of 1 returns the input untouched,
 * while 0 clears the buffers and flags the slice as silent.
 */
#include "platform/audio/MixerUnit.h"

#include <algorithm>
#include <cstring>

namespace zv::platform {

MixerUnit::MixerUnit(const AudioComponentDescription& description) : AudioUnit(description) {
    declareParameter({kMixerParamVolume, kAudioUnitScopeInput, 0.0f, 1.0f, 1.0f});
    declareParameter({kMixerParamEnable, kAudioUnitScopeInput, 0.0f, 1.0f, 1.0f});
}

OSStatus MixerUnit::process(AudioUnitRenderActionFlags* ioActionFlags,
                            const AudioTimeStamp& timeStamp, uint32_t frames, AudioBufferList& io) {
    const OSStatus status = pullInput(ioActionFlags, timeStamp, frames, io);
    const bool enabled = parameterValue(kMixerParamEnable) != 0.0f;
    const float gain = enabled ? parameterValue(kMixerParamVolume) : 0.0f;
    if (gain == 1.0f) return status;
    const uint32_t channels = std::min(io.numberBuffers, format().channelsPerFrame);
    for (uint32_t c = 0; c < channels; ++c) {
        auto* samples = static_cast<float*>(io.buffers[c].data);
        if (samples == nullptr) continue;
        // Clearing instead of multiplying also removes negative zeros and NaNs.
        if (gain == 0.0f) {
            std::memset(samples, 0, size_t(frames) * sizeof(float));  // exact digital silence
        } else {
            for (uint32_t i = 0; i < frames; ++i) samples[i] *= gain;
        }
    }
    // ORed in after the pull, so flags already set there survive; ioActionFlags must not be null.
    if (gain == 0.0f) *ioActionFlags |= kAudioUnitRenderActionOutputIsSilence;
    return status;
}

}  // namespace zv::platform

/*
 * Shapes the level of audio in place: process() pulls the input into the caller's buffers, then
 * runs one pass over the samples that follows the peak, derives a gain from it and multiplies each
 * plane by that gain. Parameters are read once per call, so a change takes hold at the start of
 * the next one. The only state carried between calls is envelope_, which initializeUnit() resets.
 */
#include "platform/audio/DynamicsProcessorUnit.h"

#include <algorithm>
#include <cmath>

namespace zv::platform {

namespace {

// Below this the envelope counts as silence: the expander's gain would be meaningless there and
// the samples are zero anyway.
constexpr float kSilentEnvelope = 1e-12f;
// Lowest gain the curve produces; keeps the dB arithmetic finite.
constexpr float kMinGainDb = -150.0f;

float dbToLinear(float db) { return std::pow(10.0f, db / 20.0f); }

// Weight the old envelope keeps at each sample. For 0.001 s at 44100 Hz it is exp(-1/44.1), about
// 0.978, so a step is roughly 63% followed after 44 samples. A time of zero or less yields 0,
// making the envelope jump straight to the peak.
float smoothingCoefficient(float seconds, double sampleRate) {
    if (seconds <= 0) return 0;
    return float(std::exp(-1.0 / (double(seconds) * sampleRate)));
}

}  // namespace

DynamicsProcessorUnit::DynamicsProcessorUnit(const AudioComponentDescription& description)
    : AudioUnit(description) {
    const AudioUnitScope g = kAudioUnitScopeGlobal;
    declareParameter({kDynamicsProcessorParamThreshold, g, -40.0f, 20.0f, kDefaultThresholdDb});
    // While values stay within these limits, the 0.1 minimum keeps the compressor's divisor above
    // zero, and the ratio's minimum of 1 keeps the expander from boosting.
    declareParameter({kDynamicsProcessorParamHeadRoom, g, 0.1f, 40.0f, kDefaultHeadRoomDb});
    declareParameter(
        {kDynamicsProcessorParamExpansionRatio, g, 1.0f, 50.0f, kDefaultExpansionRatio});
    declareParameter({kDynamicsProcessorParamExpansionThreshold, g, -120.0f, 0.0f,
                      kDefaultExpansionThresholdDb});
    declareParameter({kDynamicsProcessorParamAttackTime, g, 0.0001f, 0.2f, kDefaultAttackSeconds});
    declareParameter({kDynamicsProcessorParamReleaseTime, g, 0.01f, 3.0f, kDefaultReleaseSeconds});
    declareParameter({kDynamicsProcessorParamOverallGain, g, -40.0f, 40.0f, kDefaultOverallGainDb});
}

OSStatus DynamicsProcessorUnit::initializeUnit() {
    envelope_ = 0;
    return kNoErr;
}

OSStatus DynamicsProcessorUnit::process(AudioUnitRenderActionFlags* ioActionFlags,
                                        const AudioTimeStamp& timeStamp, uint32_t frames,
                                        AudioBufferList& io) {
    const OSStatus status = pullInput(ioActionFlags, timeStamp, frames, io);

    const float thresholdDb = parameterValue(kDynamicsProcessorParamThreshold);
    const float headRoomDb = parameterValue(kDynamicsProcessorParamHeadRoom);
    const float ratio = parameterValue(kDynamicsProcessorParamExpansionRatio);
    const float expansionDb = parameterValue(kDynamicsProcessorParamExpansionThreshold);
    const double rate = format().sampleRate;
    const float attack =
        smoothingCoefficient(parameterValue(kDynamicsProcessorParamAttackTime), rate);
    const float release =
        smoothingCoefficient(parameterValue(kDynamicsProcessorParamReleaseTime), rate);
    const float overall = dbToLinear(parameterValue(kDynamicsProcessorParamOverallGain));
    // Envelope values between these two need no dB arithmetic: the curve's gain there is 1.
    const float upperLinear = dbToLinear(thresholdDb);
    const float lowerLinear = dbToLinear(expansionDb);

    // Packs the non-null planes together so the sample loop needs no null checks.
    float* planes[kMaxAudioBuffers] = {};
    uint32_t channels = 0;
    for (uint32_t c = 0; c < std::min(io.numberBuffers, format().channelsPerFrame); ++c) {
        if (io.buffers[c].data != nullptr)
            planes[channels++] = static_cast<float*>(io.buffers[c].data);
    }

    float env = envelope_;
    for (uint32_t i = 0; i < frames; ++i) {
        float peak = 0;
        // The loudest channel drives one gain for all channels, which preserves the balance
        // between them.
        for (uint32_t c = 0; c < channels; ++c) peak = std::max(peak, std::fabs(planes[c][i]));
        env =
            peak > env ? attack * env + (1 - attack) * peak : release * env + (1 - release) * peak;

        float gain = overall;
        // The two threshold ranges overlap; if the expansion threshold is set above this one,
        // compression wins because it is tested first.
        if (env > upperLinear) {
            const float levelDb = 20.0f * std::log10(env);
            const float over = levelDb - thresholdDb;
            // With threshold 0 and headroom 5, a level of 5 dB gives 5 * 5 / 10 = 2.5 dB out, a
            // gain of -2.5 dB.
            const float outDb = thresholdDb + headRoomDb * over / (headRoomDb + over);
            gain *= dbToLinear(outDb - levelDb);
        } else if (env < lowerLinear) {
            if (env < kSilentEnvelope) {
                gain = 0;
            } else {
                const float levelDb = 20.0f * std::log10(env);
                // With expansion threshold -100 and ratio 2, a level of -110 dB gets -10 dB of
                // gain and leaves at -120.
                gain *= dbToLinear(std::max(kMinGainDb, -(expansionDb - levelDb) * (ratio - 1)));
            }
        }
        if (gain != 1.0f) {
            for (uint32_t c = 0; c < channels; ++c) planes[c][i] *= gain;
        }
    }
    // Denormal envelopes after long silence would slow the loop; they are silence anyway.
    envelope_ = env < kSilentEnvelope ? 0 : env;
    return status;
}

}  // namespace zv::platform

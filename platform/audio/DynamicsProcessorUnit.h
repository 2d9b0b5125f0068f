#pragma once
// The dynamics processor: a compressor above the threshold and a downward expander below the
// expansion threshold, driven by one peak envelope over all channels, then the overall gain.
//
// Static curve, levels in dB of the envelope L:
//   above threshold T:            out = T + H * (L - T) / (H + (L - T))   (never above T + H,
//                                 H = headroom; slope 1 at T, so the knee is soft)
//   below expansion threshold E:  out = E - R * (E - L)                   (R = expansion ratio)
//   between E and T:              out = L                                 (gain exactly 1)
// The envelope rises with the attack time and falls with the release time (one-pole, per
// sample), so the gain follows it smoothly.
#include "platform/audio/AudioUnit.h"

namespace zv::platform {

class DynamicsProcessorUnit final : public AudioUnit {
  public:
    // Defaults. Nothing in the player ever sets these, so they decide what every user hears:
    // they make the unit transparent. A signal below full scale passes bit for bit, because it
    // never crosses the threshold (0 dBFS), stays far above the expansion threshold (-100 dB,
    // below the noise floor of any 24-bit source) and meets 0 dB overall gain. Attack 1 ms and
    // release 50 ms are the usual program-material values for when someone does lower the
    // threshold; headroom 5 dB and ratio 2 likewise.
    static constexpr float kDefaultThresholdDb = 0.0f;
    static constexpr float kDefaultHeadRoomDb = 5.0f;
    static constexpr float kDefaultExpansionRatio = 2.0f;
    static constexpr float kDefaultExpansionThresholdDb = -100.0f;
    static constexpr float kDefaultAttackSeconds = 0.001f;
    static constexpr float kDefaultReleaseSeconds = 0.05f;
    static constexpr float kDefaultOverallGainDb = 0.0f;

    explicit DynamicsProcessorUnit(const AudioComponentDescription& description);

  protected:
    OSStatus initializeUnit() override;
    OSStatus process(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp& timeStamp,
                     uint32_t frames, AudioBufferList& io) override;

  private:
    float envelope_ = 0;  // audio thread only: linear peak envelope
};

}  // namespace zv::platform

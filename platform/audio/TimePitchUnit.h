#pragma once
// The time-pitch unit: changes the playback rate without changing the pitch (SoundTouch's
// tempo). At a rate of exactly 1 it steps aside: the input renders straight into the output
// buffers, with no processing and no latency, so normal playback is bit-exact.
//
// Threads: the rate parameter is written by any thread; the audio thread reads it once per
// render and is the only one that touches SoundTouch while initialised. latencySeconds() reads
// an atomic the audio thread keeps current.
#include <atomic>
#include <memory>
#include <vector>

#include "platform/audio/AudioUnit.h"

namespace soundtouch {
class SoundTouch;
}

namespace zv::platform {

class TimePitchUnit final : public AudioUnit {
  public:
    explicit TimePitchUnit(const AudioComponentDescription& description);
    ~TimePitchUnit() override;

    // Media seconds by which the output trails the input at the current rate, averaged over about
    // half a second (the stretcher works in sequences, so the momentary lag swings by a
    // sequence); 0 when bypassed.
    double latencySeconds() const override;
    // The average is dropped: what is held now is the latency (averaged over the old place, the
    // figure would lag the jump by half a second and put the clock that far off).
    void inputJumped() override { inputJumped_ = true; }

  protected:
    OSStatus initializeUnit() override;
    void uninitializeUnit() override;
    OSStatus process(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp& timeStamp,
                     uint32_t frames, AudioBufferList& io) override;

  private:
    // Audio thread only while initialised.
    std::unique_ptr<soundtouch::SoundTouch> soundTouch_;
    std::vector<float> inputPlanes_;  // channels × max frames per slice
    std::vector<float> interleaved_;  // channels × max frames per slice
    float appliedRate_ = 1.0f;        // the tempo SoundTouch has; 1 means bypassed
    // Media frames taken in and output frames handed on since the tempo was last set; their
    // difference (output scaled by the rate) is how far the output trails the input.
    double framesIn_ = 0;
    double framesOut_ = 0;
    double smoothedLagFrames_ = -1;  // < 0: no measurement yet
    bool inputJumped_ = false;       // audio thread only: set while pulling, read after

    std::atomic<double> latencySeconds_{0};  // written: audio thread; read: any
};

}  // namespace zv::platform

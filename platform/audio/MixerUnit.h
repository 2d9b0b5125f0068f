#pragma once
// The mixer: one input bus with a volume and an enable switch, nothing else. Its only sample
// work is the gain. A disabled (muted) input is still pulled, so the sources upstream keep
// moving and the clock they report keeps time while nothing is heard.
#include "platform/audio/AudioUnit.h"

namespace zv::platform {

class MixerUnit final : public AudioUnit {
  public:
    explicit MixerUnit(const AudioComponentDescription& description);

  protected:
    OSStatus process(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp& timeStamp,
                     uint32_t frames, AudioBufferList& io) override;
};

}  // namespace zv::platform

#pragma once
// Converts decoded audio of any layout, rate and sample format to planar 32-bit float at the
// engine-wide output rate and channel count (OrvOptions::outputSampleRate/outputChannelCount).
// Used on its decoder's thread only.
#include <cstdint>

#include "engine/convert/AudioDescriptor.h"
#include "engine/convert/Swresample.h"

struct AVCodecParameters;
struct SwrContext;

namespace zv {

class AudioSwresample final : public Swresample {
  public:
    // A resampler that cannot be set up here stays absent; the first frame tries again.
    explicit AudioSwresample(const AVCodecParameters* params);
    ~AudioSwresample() override;
    AudioSwresample(const AudioSwresample&) = delete;
    AudioSwresample& operator=(const AudioSwresample&) = delete;

    // An AudioFrame in the stream's time base; fails with auidoSwrInit ("outChannel",
    // "inChannel" in the user information) when a new input format cannot be set up.
    ConvertResult convertFrame(const AVFrame* frame, Timebase timebase) override;
    void releaseConverter() override;

    const AudioDescriptor& descriptor() const { return descriptor_; }
    int channels() const { return channels_; }
    bool hasResampler() const { return swrContext_ != nullptr; }

    // Packet duration, or the sample count in `timebase` when the packet has none; 0 when
    // neither is known.
    static int64_t frameDuration(const AVFrame* frame, Timebase timebase);

  private:
    bool setup(const AudioDescriptor& descriptor);

    SwrContext* swrContext_ = nullptr;
    AudioDescriptor descriptor_;
    int channels_ = 2;
};

}  // namespace zv

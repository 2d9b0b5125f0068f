#pragma once
// The input format an audio converter is set up for; a frame in any other format makes the
// converter set itself up again.
#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

struct AVCodecParameters;
struct AVFrame;

namespace zv {

struct AudioDescriptor {
    uint32_t inputNumberOfChannels = 1;
    int32_t inputSampleRate = 0;
    AVSampleFormat inputFormat = AV_SAMPLE_FMT_NONE;

    // A missing channel count counts as mono and a missing rate as the output rate.
    static AudioDescriptor from(const AVCodecParameters* params);
    static AudioDescriptor from(const AVFrame* frame);

    friend bool operator==(const AudioDescriptor&, const AudioDescriptor&) = default;
};

}  // namespace zv

/*
 * Builds a descriptor from stream parameters or from a decoded frame through one shared helper, so
 * equal inputs compare equal whichever source they came from.
 */
#include "engine/convert/AudioDescriptor.h"

#include "engine/model/OrvOptions.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
}

namespace zv {

namespace {
AudioDescriptor make(int channels, int sampleRate, int format) {
    AudioDescriptor d;
    d.inputNumberOfChannels = channels > 0 ? uint32_t(channels) : 1u;
    // Only zero is replaced, and the output rate is read at call time, so descriptors made before
    // and after it changes can differ.
    d.inputSampleRate = sampleRate != 0 ? sampleRate : OrvOptions::outputSampleRate.load();
    // A value outside the enumeration is no sample format at all; keep it representable.
    d.inputFormat =
        format >= 0 && format < AV_SAMPLE_FMT_NB ? AVSampleFormat(format) : AV_SAMPLE_FMT_NONE;
    return d;
}
}  // namespace

AudioDescriptor AudioDescriptor::from(const AVCodecParameters* params) {
    return make(params->ch_layout.nb_channels, params->sample_rate, params->format);
}

AudioDescriptor AudioDescriptor::from(const AVFrame* frame) {
    return make(frame->ch_layout.nb_channels, frame->sample_rate, frame->format);
}

}  // namespace zv

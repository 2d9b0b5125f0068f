#include "engine/convert/AudioSwresample.h"

#include <algorithm>
#include <vector>

#include "engine/model/AudioFrame.h"
#include "engine/model/OrvOptions.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zv {

namespace {
// Stereo is the least the outputs take: mono is spread over both speakers.
constexpr int kMinimumOutputChannels = 2;
// Downmix gains are scaled so no output sample can exceed full scale. Without it a 0 dBFS 5.1
// signal folds down to about 2.4 times full scale in float, which the output then clips.
constexpr double kRematrixMaxValue = 1.0;
}  // namespace

AudioSwresample::AudioSwresample(const AVCodecParameters* params)
    : descriptor_(AudioDescriptor::from(params)) {
    const int wanted = std::min(int(descriptor_.inputNumberOfChannels),
                                int(OrvOptions::outputChannelCount.load()));
    channels_ = wanted <= kMinimumOutputChannels ? kMinimumOutputChannels : wanted;
    setup(descriptor_);
}

AudioSwresample::~AudioSwresample() { releaseConverter(); }

bool AudioSwresample::setup(const AudioDescriptor& descriptor) {
    swr_free(&swrContext_);
    AVChannelLayout outLayout, inLayout;
    av_channel_layout_default(&outLayout, channels_);
    av_channel_layout_default(&inLayout, int(descriptor.inputNumberOfChannels));
    SwrContext* ctx = nullptr;
    int ret = swr_alloc_set_opts2(&ctx, &outLayout, AV_SAMPLE_FMT_FLTP,
                                  OrvOptions::outputSampleRate.load(), &inLayout,
                                  descriptor.inputFormat, descriptor.inputSampleRate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    if (ret < 0 || !ctx) {
        swr_free(&ctx);
        return false;
    }
    av_opt_set_double(ctx, "rematrix_maxval", kRematrixMaxValue, 0);
    if (swr_init(ctx) < 0) {
        swr_free(&ctx);
        return false;
    }
    swrContext_ = ctx;
    return true;
}

int64_t AudioSwresample::frameDuration(const AVFrame* frame, Timebase timebase) {
    if (frame->pkt_duration != 0) return frame->pkt_duration;
    const int64_t divisor = int64_t(frame->sample_rate) * timebase.num;
    if (divisor == 0) return 0;
    return int64_t(frame->nb_samples) * timebase.den / divisor;
}

ConvertResult AudioSwresample::convertFrame(const AVFrame* frame, Timebase timebase) {
    const AudioDescriptor incoming = AudioDescriptor::from(frame);
    // A resampler lost at construction is retried here, not silently skipped.
    if (incoming != descriptor_ || !swrContext_) {
        if (!setup(incoming)) {
            return {nullptr, makeError(OrvPlayerErrorCode::auidoSwrInit,
                                       {{"outChannel", int32_t(channels_)},
                                        {"inChannel", incoming.inputNumberOfChannels}})};
        }
        descriptor_ = incoming;
    }

    const int samples = std::max(frame->nb_samples, 0);
    // At least one sample of room so every plane exists even for an empty frame.
    const int capacity = std::max(swr_get_out_samples(swrContext_, samples), 1);
    int lineSize = 0;
    if (av_samples_get_buffer_size(&lineSize, channels_, capacity, AV_SAMPLE_FMT_FLTP, 1) < 0)
        return {nullptr, makeError(OrvPlayerErrorCode::auidoSwrInit)};

    auto out = std::make_shared<AudioFrame>(lineSize, channels_);
    std::vector<uint8_t*> planes(out->dataWrap().data().begin(), out->dataWrap().data().end());
    if (int(planes.size()) < channels_ ||
        std::any_of(planes.begin(), planes.begin() + channels_, [](auto* p) { return !p; }))
        return {nullptr, makeError(OrvPlayerErrorCode::auidoSwrInit)};

    int converted = 0;
    // An empty frame must not reach swr_convert: with no input it would drain the resampler.
    if (samples > 0 && frame->extended_data) {
        converted = swr_convert(swrContext_, planes.data(), capacity,
                                const_cast<const uint8_t**>(frame->extended_data), samples);
        if (converted < 0)
            return {nullptr, makeError(OrvPlayerErrorCode::auidoSwrInit, int32_t(converted))};
    }
    out->setNumberOfSamples(converted);
    out->setTimebase(timebase);
    out->setSize(frame->pkt_size);
    out->setDuration(frameDuration(frame, timebase));
    return {out, nullptr};
}

void AudioSwresample::releaseConverter() { swr_free(&swrContext_); }

}  // namespace zv

// The audio converter: any stream comes out as planar float at the output rate and channel count,
// follows format changes mid-stream, and never clips or crashes on odd frames.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/convert/AudioSwresample.h"
#include "engine/convert/ConvertSupport.h"
#include "engine/model/AudioFrame.h"
#include "engine/model/OrvOptions.h"

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/channel_layout.h>
}

namespace zv {
namespace {

using test::FramePtr;

// A frame of `samples` samples per channel; sample(i, channel) is in -1..1.
FramePtr audioFrame(AVSampleFormat format, int rate, int channels, int samples,
                    const std::function<double(int, int)>& sample) {
    FramePtr f = test::allocFrame();
    f->format = format;
    f->sample_rate = rate;
    f->nb_samples = samples;
    av_channel_layout_default(&f->ch_layout, channels);
    // av_frame_get_buffer sizes the planes from the format, sample count and layout, so those are
    // set first. It rejects a count of zero, so an empty frame is left without buffers.
    if (samples > 0) {
        EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    }
    // Planar formats keep one plane per channel, packed ones interleave all channels in plane 0.
    // In stereo, sample 3 of channel 1 is index 3 of plane 1 when planar, and index 3 * 2 + 1 = 7
    // of plane 0 when packed.
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c) {
            const double v = sample(i, c);
            const int plane = planar ? c : 0;
            const int index = planar ? i : i * channels + c;
            // Comparing the packed form lets planar and packed S16 share a branch. Scaling by
            // 32767 keeps both -1 and 1 within int16_t. Every other format is written as float, so
            // callers may pass only S16 or float formats when there are samples.
            if (av_get_packed_sample_fmt(format) == AV_SAMPLE_FMT_S16)
                reinterpret_cast<int16_t*>(f->extended_data[plane])[index] =
                    int16_t(std::lround(v * 32767));
            else
                reinterpret_cast<float*>(f->extended_data[plane])[index] = float(v);
        }
    return f;
}

std::unique_ptr<AudioSwresample> converterFor(AVSampleFormat format, int rate, int channels) {
    AVCodecParameters* params = avcodec_parameters_alloc();
    params->codec_type = AVMEDIA_TYPE_AUDIO;
    params->format = format;
    params->sample_rate = rate;
    av_channel_layout_default(&params->ch_layout, channels);
    auto converter = std::make_unique<AudioSwresample>(params);
    // The parameters are gone before the converter is returned, so its constructor has to take
    // what it needs from them while it runs.
    avcodec_parameters_free(&params);
    return converter;
}

// The result refers into r and must not outlive it. Callers check r.error first, because a failed
// conversion has no frame to dereference; a frame of another type would throw std::bad_cast.
const AudioFrame& asAudio(const ConvertResult& r) {
    return dynamic_cast<const AudioFrame&>(*r.frame);
}

// Largest magnitude of the first `samples` samples of every plane.
double peak(const AudioFrame& frame, int channels) {
    // The caller's channel count must not exceed the number of planes. A frame without samples
    // gives 0, so it cannot raise a running maximum.
    double p = 0;
    for (int c = 0; c < channels; ++c) {
        const auto* data = reinterpret_cast<const float*>(frame.dataWrap().data()[size_t(c)]);
        for (int i = 0; i < frame.numberOfSamples(); ++i)
            p = std::max(p, double(std::fabs(data[i])));
    }
    return p;
}

struct StreamCase {
    const char* file;
    int inputChannels;
};
// Names the case in test listings by its file (the default prints the raw bytes, a pointer among
// them, so the test's name would change with every build).
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.file; }

class AudioStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(AudioStreams, ComeOutAs44kStereoPlanarFloatOfTheSameDuration) {
    const std::string path = test::testMedia(GetParam().file);
    if (path.empty()) GTEST_SKIP() << "ZV_TEST_MEDIA not set";
    std::unique_ptr<AudioSwresample> converter;
    int64_t inputSamples = 0, outputSamples = 0;
    int frames = 0, inputRate = 0;
    double loudest = 0;
    ASSERT_TRUE(
        test::decodeStream(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* f, const AVStream* stream) {
            // The stream's parameters are first seen in this callback, so the converter is built
            // on the first frame. It is then kept for the rest, since a resampler carries samples
            // over from one frame to the next.
            if (!converter) {
                converter = std::make_unique<AudioSwresample>(stream->codecpar);
                EXPECT_EQ(converter->descriptor().inputNumberOfChannels,
                          uint32_t(GetParam().inputChannels));
                EXPECT_EQ(converter->channels(), 2);
            }
            inputRate = f->sample_rate;
            ConvertResult r =
                converter->convertFrame(f, {stream->time_base.num, stream->time_base.den});
            // A fatal assertion in the lambda leaves only this callback, not the test. Such a
            // frame is not counted in frames or in the sample totals.
            ASSERT_FALSE(r.error);
            const AudioFrame& out = asAudio(r);
            ASSERT_GE(out.dataWrap().data().size(), 2u);
            // The plane size is in bytes and may be larger than the samples need, so only the
            // lower limit is checked: 940 samples need at least 3760 bytes.
            EXPECT_GE(out.dataWrap().size()[0], out.numberOfSamples() * int(sizeof(float)));
            EXPECT_EQ(out.timebase(), (Timebase{stream->time_base.num, stream->time_base.den}));
            inputSamples += f->nb_samples;
            outputSamples += out.numberOfSamples();
            loudest = std::max(loudest, peak(out, 2));
            ++frames;
        }));
    ASSERT_GT(frames, 10);
    // The expected length below is worked out for 48000 Hz input, so a file at another rate must
    // stop the test here.
    ASSERT_EQ(inputRate, 48000);
    const double expected = double(inputSamples) * 44100.0 / 48000.0;
    // The resampler may still hold back some samples when the stream ends, so the total may be off
    // by one input frame's worth: 1024 * 44100 / 48000 = 940.8 output samples.
    const double oneFrame = 1024.0 * 44100.0 / 48000.0;
    EXPECT_NEAR(double(outputSamples), expected, oneFrame);
    EXPECT_GT(loudest, 0.01) << "the tone must come through";
    EXPECT_LE(loudest, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Files, AudioStreams,
                         ::testing::Values(StreamCase{"audio_mono48k.m4a", 1},
                                           StreamCase{"audio_51.m4a", 6}),
                         [](const ::testing::TestParamInfo<StreamCase>& param) {
                             // Anything but mono is named FivePointOne. GoogleTest needs a
                             // different name for each case, so a further multichannel file also
                             // needs a branch here.
                             return param.param.inputChannels == 1 ? std::string("Mono48k")
                                                                   : std::string("FivePointOne");
                         });

// The resampler's pass-band ripple lifts a full-scale sine by a few parts in a million; clipping
// would show as a whole-number factor (an unscaled 5.1 fold-down peaks near 2.4).
constexpr double kResamplerRipple = 1e-4;

// A 1 kHz sine at 0 dBFS on every input channel. Folding 5.1 down to stereo adds centre and
// surround into each side; the result must still stay within full scale.
TEST(AudioSwresample, FullScaleInputDoesNotClip) {
    struct Case {
        AVSampleFormat format;
        int channels;
    };
    // The cases cover mono spread to two sides, stereo passed through, and the 5.1 fold-down from
    // both float and 16-bit input.
    for (const Case& c : {Case{AV_SAMPLE_FMT_S16, 1}, Case{AV_SAMPLE_FMT_FLTP, 2},
                          Case{AV_SAMPLE_FMT_FLTP, 6}, Case{AV_SAMPLE_FMT_S16, 6}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        auto converter = converterFor(c.format, 48000, c.channels);
        double loudest = 0;
        // The running position keeps the sine continuous across frames. One period is 48 samples,
        // so 1024 samples hold 21.33 periods, and starting each frame at zero would put a jump in
        // the wave that disturbs the measured peak.
        int64_t at = 0;
        for (int n = 0; n < 20; ++n) {
            FramePtr f = audioFrame(c.format, 48000, c.channels, 1024, [&](int i, int) {
                return std::sin(2 * M_PI * 1000.0 * double(at + i) / 48000.0);
            });
            at += 1024;
            ConvertResult r = converter->convertFrame(f.get(), {1, 48000});
            ASSERT_FALSE(r.error);
            loudest = std::max(loudest, peak(asAudio(r), 2));
        }
        std::printf("[ audio    ] %d-channel 0 dBFS sine -> stereo peak %.6f\n", c.channels,
                    loudest);
        EXPECT_LE(loudest, 1.0 + kResamplerRipple);
        // The upper limit alone would also pass for silence, so the peak must show that the tone
        // came through as well.
        EXPECT_GT(loudest, 0.3);
    }
}

// Rate, channel count and sample format change between frames; each change sets the resampler up
// again on the first frame in the new format, and output keeps flowing.
TEST(AudioSwresample, FormatChangeMidStreamSetsUpAgain) {
    struct Step {
        AVSampleFormat format;
        int rate;
        int channels;
    };
    // The converter starts in the first step's format, so that step needs no change. The last step
    // returns to the same format, which checks that going back works as well as moving on.
    auto converter = converterFor(AV_SAMPLE_FMT_S16, 48000, 1);
    int64_t out = 0;
    for (const Step& s : {Step{AV_SAMPLE_FMT_S16, 48000, 1}, Step{AV_SAMPLE_FMT_FLTP, 44100, 2},
                          Step{AV_SAMPLE_FMT_FLTP, 48000, 6}, Step{AV_SAMPLE_FMT_S16, 22050, 1},
                          Step{AV_SAMPLE_FMT_S16, 48000, 1}}) {
        SCOPED_TRACE(std::to_string(s.rate) + " Hz, " + std::to_string(s.channels) + " ch");
        // Output is counted per step, so a loss after one change cannot be hidden by the others.
        // At 22050 Hz, 8192 samples in should give about 16384 out; at 48000 Hz about 7526.
        int64_t stepOut = 0;
        for (int n = 0; n < 8; ++n) {
            FramePtr f = audioFrame(s.format, s.rate, s.channels, 1024,
                                    [](int i, int) { return 0.5 * std::sin(i * 0.05); });
            ConvertResult r = converter->convertFrame(f.get(), {1, s.rate});
            ASSERT_FALSE(r.error);
            stepOut += asAudio(r).numberOfSamples();
        }
        // The descriptor follows the input format of the latest frame, while the output channel
        // count stays at two throughout.
        EXPECT_EQ(converter->descriptor(),
                  (AudioDescriptor{uint32_t(s.channels), s.rate, s.format}));
        EXPECT_EQ(converter->channels(), 2);
        // Eight frames at the new rate, less what the new resampler holds back at its start.
        EXPECT_NEAR(double(stepOut), 8 * 1024 * 44100.0 / s.rate, 1024);
        out += stepOut;
    }
    EXPECT_GT(out, 0);
}

TEST(AudioSwresample, ZeroSampleFramesAreHarmless) {
    auto converter = converterFor(AV_SAMPLE_FMT_FLTP, 48000, 2);
    // Empty and full frames alternate, so an empty one is tried both as the very first input and
    // after real audio.
    for (int n = 0; n < 3; ++n) {
        FramePtr empty = audioFrame(AV_SAMPLE_FMT_FLTP, 48000, 2, 0, [](int, int) { return 0; });
        ConvertResult r = converter->convertFrame(empty.get(), {1, 48000});
        ASSERT_FALSE(r.error);
        // From the second pass on, a full frame has gone before, so this also shows that an empty
        // frame does not draw out samples the resampler is holding back.
        EXPECT_EQ(asAudio(r).numberOfSamples(), 0);
        // Both planes are present even without samples, so code that indexes the planes by channel
        // still works.
        EXPECT_EQ(asAudio(r).dataWrap().data().size(), 2u);
        FramePtr full =
            audioFrame(AV_SAMPLE_FMT_FLTP, 48000, 2, 1024, [](int, int) { return 0.1; });
        r = converter->convertFrame(full.get(), {1, 48000});
        ASSERT_FALSE(r.error);
    }
    // Even a frame with no format, rate or channels at all.
    FramePtr bare = test::allocFrame();
    ConvertResult r = converter->convertFrame(bare.get(), {1, 48000});
    // Either an error or an empty frame is accepted here; what matters is that the call returns
    // and invents no audio.
    if (!r.error) {
        EXPECT_EQ(asAudio(r).numberOfSamples(), 0);
    }
}

TEST(AudioSwresample, DurationComesFromThePacketOrTheSampleCount) {
    struct Case {
        int64_t packetDuration;
        int samples;
        int rate;
        Timebase timebase;
        int64_t duration;
    };
    // A packet duration that is set wins over the sample count, as in the case giving 512.
    // Otherwise the samples are turned into timebase units: 1024 / 48000 s is 21.33 units of
    // 1/1000, expected as 21, and 1152 / 44100 s is 2351.02 units of 1/90000, expected as 2351. A
    // zero timebase or rate gives 0 instead of a division by zero.
    for (const Case& c :
         {Case{0, 1024, 48000, {1, 48000}, 1024}, Case{0, 1024, 48000, {1, 1000}, 21},
          Case{0, 1152, 44100, {1, 90000}, 2351}, Case{512, 1024, 48000, {1, 48000}, 512},
          Case{0, 1024, 48000, {0, 0}, 0}, Case{0, 1024, 0, {1, 48000}, 0}}) {
        FramePtr f =
            audioFrame(AV_SAMPLE_FMT_FLTP, c.rate, 2, c.samples, [](int, int) { return 0; });
        f->pkt_duration = c.packetDuration;
        EXPECT_EQ(AudioSwresample::frameDuration(f.get(), c.timebase), c.duration)
            << c.samples << " samples at " << c.rate << " Hz in " << c.timebase.num << "/"
            << c.timebase.den;
    }
    auto converter = converterFor(AV_SAMPLE_FMT_FLTP, 48000, 2);
    // No packet duration is set on this frame, so the 1024 expected below has to come from its
    // sample count. The packet size is carried through to the converted frame unchanged.
    FramePtr f = audioFrame(AV_SAMPLE_FMT_FLTP, 48000, 2, 1024, [](int, int) { return 0; });
    f->pkt_size = 371;
    ConvertResult r = converter->convertFrame(f.get(), {1, 48000});
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.frame->duration(), 1024);
    EXPECT_EQ(r.frame->size(), 371);
}

TEST(AudioSwresample, FailedSetUpReportsTheChannelCounts) {
    auto converter = converterFor(AV_SAMPLE_FMT_FLTP, 48000, 2);
    const AudioDescriptor before = converter->descriptor();
    // The buffer is allocated with a valid format, which is spoilt only afterwards, since no
    // buffer could be sized for an unknown one. Three channels differ from the converter's two, so
    // the reported inChannel must come from this frame and not from the earlier set-up.
    FramePtr bad = audioFrame(AV_SAMPLE_FMT_FLTP, 48000, 3, 256, [](int, int) { return 0; });
    bad->format = AV_SAMPLE_FMT_NB + 7;  // no such sample format
    ConvertResult r = converter->convertFrame(bad.get(), {1, 48000});
    ASSERT_TRUE(r.error);
    EXPECT_FALSE(r.frame);
    EXPECT_EQ(r.error->domain(), "OrvPlayerErrorDomain");
    EXPECT_EQ(r.error->code(), int64_t(OrvPlayerErrorCode::auidoSwrInit));
    EXPECT_EQ(r.error->description(), "swr_init swrContext fail");
    // std::any_cast needs the exact stored type and throws otherwise: outChannel is signed and
    // inChannel unsigned, and readers of this error depend on that.
    EXPECT_EQ(std::any_cast<int32_t>(r.error->userInfo().at("outChannel")), 2);
    EXPECT_EQ(std::any_cast<uint32_t>(r.error->userInfo().at("inChannel")), 3u);
    // A failed change must leave the old descriptor in place, so that it never names a format the
    // converter was not set up for.
    EXPECT_EQ(converter->descriptor(), before);

    // The stream's own format works again afterwards.
    FramePtr good = audioFrame(AV_SAMPLE_FMT_FLTP, 48000, 2, 1024, [](int, int) { return 0.2; });
    ConvertResult again = converter->convertFrame(good.get(), {1, 48000});
    ASSERT_FALSE(again.error);
    EXPECT_GT(asAudio(again).numberOfSamples(), 0);
}

TEST(AudioSwresample, OutputChannelsFollowTheSetting) {
    struct Case {
        int setting;
        int inputChannels;
        int channels;
    };
    const int saved = OrvOptions::outputChannelCount.load();
    // In these cases the output has the smaller of the setting and the input count, but at least
    // two channels. Setting 8 with 6 in gives 6, setting 6 with mono gives 2, and setting 1 with 6
    // in is raised to 2.
    for (const Case& c : {Case{2, 1, 2}, Case{2, 6, 2}, Case{6, 6, 6}, Case{6, 1, 2}, Case{1, 6, 2},
                          Case{8, 6, 6}}) {
        // The setting is stored before the converter is built, because channels() is checked
        // straight after construction, before any frame has been converted.
        OrvOptions::outputChannelCount = c.setting;
        auto converter = converterFor(AV_SAMPLE_FMT_FLTP, 48000, c.inputChannels);
        EXPECT_EQ(converter->channels(), c.channels)
            << c.inputChannels << " in, setting " << c.setting;
        FramePtr f = audioFrame(AV_SAMPLE_FMT_FLTP, 48000, c.inputChannels, 1024,
                                [](int, int) { return 0.1; });
        ConvertResult r = converter->convertFrame(f.get(), {1, 48000});
        ASSERT_FALSE(r.error);
        EXPECT_GE(asAudio(r).dataWrap().data().size(), size_t(c.channels));
    }
    OrvOptions::outputChannelCount = saved;

    // Missing channel count and rate in the stream description: mono at the output rate.
    AVCodecParameters* params = avcodec_parameters_alloc();
    // Only the sample format is filled in; the rate and channel count stay at zero from the
    // allocation, which makes the constructor use its fallbacks.
    params->format = AV_SAMPLE_FMT_S16;
    AudioSwresample converter(params);
    avcodec_parameters_free(&params);
    EXPECT_EQ(converter.descriptor(), (AudioDescriptor{1, 44100, AV_SAMPLE_FMT_S16}));
    // No frame has been converted yet, so the resampler must already have been set up by the
    // constructor from those fallback values.
    EXPECT_TRUE(converter.hasResampler());
}

}  // namespace
}  // namespace zv

/*
 * Checks how SoftwareDecode builds a libavcodec context and how it behaves over a run of packets.
 * The context tests pass hand-made parameters and options to makeCodecContext and read the
 * resulting fields back. The others feed demuxed media, or hand-made PCM, through decodePacket,
 * then drain at the end of input or flush around a seek, and compare frame counts, positions or
 * errors. Reordering and frame threads delay output, so a frame total is complete only once the
 * drain has been added. Tests that read a media file skip when it is absent.
 */
#include <gtest/gtest.h>

#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/decode/DecodeTestSupport.h"
#include "engine/decode/SoftwareDecode.h"
#include "engine/model/AVError.h"
#include "engine/model/AudioFrame.h"

namespace zv {
namespace {

using test::mediaPath;
using test::TestDemuxer;

// The caller owns the result and must release it with avcodec_parameters_free. The 320x240 size is
// a default that a test may overwrite before building the context.
AVCodecParameters* paramsFor(AVCodecID id, AVMediaType type) {
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_id = id;
    par->codec_type = type;
    par->width = 320;
    par->height = 240;
    return par;
}

TEST(SoftwareDecodeTest, ContextBuilderClampsLowresToTheDecoder) {
    struct Case {
        AVCodecID codec;
        uint8_t requested;
        int expected;
    };
    // mpeg4 decodes down to 1/8 (max lowres 3); h264 has no lowres at all.
    const Case cases[] = {{AV_CODEC_ID_MPEG4, 5, 3},
                          {AV_CODEC_ID_MPEG4, 2, 2},
                          {AV_CODEC_ID_MPEG4, 0, 0},
                          {AV_CODEC_ID_H264, 3, 0}};
    for (const auto& c : cases) {
        // std::to_string widens the uint8_t to int, so the trace shows "5" and not the character
        // with that code.
        SCOPED_TRACE(avcodec_get_name(c.codec) + std::string(" lowres ") +
                     std::to_string(c.requested));
        OrvOptions options;
        options.lowres = c.requested;
        AVCodecParameters* par = paramsFor(c.codec, AVMEDIA_TYPE_VIDEO);
        // The parameters are freed before the context is examined, so the checks below also need
        // the context to keep its own copy of what it uses.
        auto made = SoftwareDecode::makeCodecContext(par, options);
        avcodec_parameters_free(&par);
        ASSERT_TRUE(made.context) << (made.error ? made.error->description() : "");
        EXPECT_EQ(made.context->lowres, c.expected);
        EXPECT_TRUE(made.context->flags2 & AV_CODEC_FLAG2_FAST);
    }
}

TEST(SoftwareDecodeTest, ContextBuilderAppliesDecoderOptionsAndSkipsOtherTypes) {
    OrvOptions options;
    // One option of each kind: an integer, a text that libavcodec parses by name ("noref" becomes
    // AVDISCARD_NONREF), and a double, which must not make the build fail.
    options.decoderOptions["threads"] = 3;
    options.decoderOptions["skip_frame"] = std::string("noref");
    options.decoderOptions["ignored"] = 2.5;  // neither integer nor text: skipped
    AVCodecParameters* par = paramsFor(AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO);
    auto made = SoftwareDecode::makeCodecContext(par, options);
    avcodec_parameters_free(&par);
    ASSERT_TRUE(made.context);
    EXPECT_EQ(made.context->thread_count, 3);
    EXPECT_EQ(made.context->skip_frame, AVDISCARD_NONREF);
}

// The application's options decode small pictures on one thread, larger ones on the threads
// asked for; options that do not ask it use the threads asked for at every size.
TEST(SoftwareDecodeTest, ContextBuilderDecodesSmallPicturesOnOneThreadWhenAsked) {
    struct Case {
        int width, height;
        bool oneThreadForSmall;
        int expected;
    };
    // The cases bracket the size limit: 640x480 still counts as small and gets 1 thread, 1280x720
    // keeps the 8 asked for. The last case repeats the smallest size with the option off, so its 8
    // shows that size alone changes nothing.
    const Case cases[] = {
        {640, 360, true, 1}, {640, 480, true, 1}, {1280, 720, true, 8}, {640, 360, false, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.oneThreadForSmall ? ", small on one thread" : ""));
        OrvOptions options;
        options.decoderOptions["threads"] = 8;
        options.smallPicturesOnOneThread = c.oneThreadForSmall;
        AVCodecParameters* par = paramsFor(AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO);
        par->width = c.width;
        par->height = c.height;
        auto made = SoftwareDecode::makeCodecContext(par, options);
        avcodec_parameters_free(&par);
        ASSERT_TRUE(made.context);
        EXPECT_EQ(made.context->thread_count, c.expected);
    }
}

TEST(SoftwareDecodeTest, ContextBuilderReportsAMissingDecoder) {
    OrvOptions options;
    // No decoder is registered for AV_CODEC_ID_NONE, so the lookup itself fails and the error must
    // carry that step's code.
    AVCodecParameters* par = paramsFor(AV_CODEC_ID_NONE, AVMEDIA_TYPE_VIDEO);
    auto made = SoftwareDecode::makeCodecContext(par, options);
    avcodec_parameters_free(&par);
    EXPECT_FALSE(made.context);
    ASSERT_TRUE(made.error);
    EXPECT_EQ(made.error->code(), int64_t(OrvPlayerErrorCode::codecContextFindDecoder));
}

// Decodes every packet of the video of av_h264_aac.mp4 (B-frames) with frame threads.
struct VideoRun {
    // Only opens the clip and the decoder; each test feeds the packets itself. Without the media,
    // track() gives null and decoder stays null, so tests run ZV_REQUIRE_MEDIA before using it.
    explicit VideoRun(int threads = 2) : demuxer(mediaPath("av_h264_aac.mp4")) {
        track = demuxer.track(AVMEDIA_TYPE_VIDEO);
        options = test::optionsWithThreads(threads);
        if (track) decoder = std::make_unique<SoftwareDecode>(track, options);
    }
    // Declared first so that it is destroyed last: the track refers to a stream owned by the
    // demuxer's format context, and the decoder was built from that track.
    TestDemuxer demuxer;
    std::shared_ptr<AssetTrack> track;
    std::shared_ptr<OrvOptions> options;
    std::unique_ptr<SoftwareDecode> decoder;
};

TEST(SoftwareDecodeTest, PositionsNeverGoBackAndTheDrainReturnsHeldFrames) {
    auto path = mediaPath("av_h264_aac.mp4");
    ZV_REQUIRE_MEDIA(path);
    VideoRun run;
    ASSERT_TRUE(run.decoder && run.decoder->codecContext());
    std::vector<std::shared_ptr<MEFrame>> frames;
    bool sawTryAgain = false;
    while (auto packet = run.demuxer.next(run.track)) {
        auto result = run.decoder->decodePacket(packet->corePacket());
        ASSERT_TRUE(result.ok());
        sawTryAgain |= result.frames.empty();  // frame threads and reordering: nothing yet
        frames.insert(frames.end(), result.frames.begin(), result.frames.end());
    }
    // Taken before the drain so that the frames gained by draining can be told from those the
    // packets gave directly.
    size_t beforeDrain = frames.size();
    auto drained = run.decoder->drain();
    ASSERT_TRUE(drained.ok());
    frames.insert(frames.end(), drained.frames.begin(), drained.frames.end());
    EXPECT_TRUE(sawTryAgain);
    EXPECT_GT(drained.frames.size(), 0u) << "B-frames with threads hold pictures back";
    EXPECT_EQ(int(frames.size()),
              test::referenceFrameCount(mediaPath("av_h264_aac.mp4"), AVMEDIA_TYPE_VIDEO, 2));
    EXPECT_LT(beforeDrain, frames.size());
    for (size_t i = 1; i < frames.size(); ++i) {
        // Stricter than rising positions: a frame may not start before the previous one ends.
        // After a frame at 1024 lasting 512, the next must be at 1536 or later.
        ASSERT_GE(frames[i]->position(), frames[i - 1]->position() + frames[i - 1]->duration())
            << "frame " << i;
    }
}

TEST(SoftwareDecodeTest, EndOfFileLeavesTheContextReadyForALoopPass) {
    auto path = mediaPath("av_h264_aac.mp4");
    ZV_REQUIRE_MEDIA(path);
    VideoRun run;
    // Counts one whole pass, from the demuxer's current place to the end, with the drained frames
    // included. The caller rewinds between passes.
    auto countPass = [&] {
        int n = 0;
        while (auto packet = run.demuxer.next(run.track))
            n += int(run.decoder->decodePacket(packet->corePacket()).frames.size());
        return n + int(run.decoder->drain().frames.size());
    };
    int first = countPass();
    run.demuxer.rewind();
    // A drained libavcodec context takes no more packets until it is flushed. If neither the drain
    // nor this call reset it, the second pass would give no frames and the counts would differ.
    run.decoder->prepareToDecode();
    int second = countPass();
    EXPECT_GT(first, 0);
    EXPECT_EQ(first, second);
}

TEST(SoftwareDecodeTest, EveryFlushEmptiesTheReorderBufferTheFirstToo) {
    auto path = mediaPath("av_h264_aac.mp4");
    ZV_REQUIRE_MEDIA(path);
    // One thread, so that pictures held back come from B-frame reordering and not from frame
    // threads.
    VideoRun run(1);
    // ASSERT_TRUE returns from the enclosing function, so here it ends only the lambda, which must
    // therefore return void.
    auto feed = [&](int packets) {
        for (int i = 0; i < packets; ++i) {
            auto packet = run.demuxer.next(run.track);
            ASSERT_TRUE(packet);
            run.decoder->decodePacket(packet->corePacket());
        }
    };
    // Twice, so the first flush after opening and a later one are both seen: pictures held
    // back for reordering before a seek must never come out after it.
    for (int pass = 0; pass < 2; ++pass) {
        run.demuxer.rewind();
        feed(12);
        run.decoder->flushCodec();
        EXPECT_EQ(run.decoder->bestEffortTimestamp(), 0);
        // The drain asks the decoder for whatever it still holds; any frame here would be a
        // picture from before the flush.
        EXPECT_EQ(run.decoder->drain().frames.size(), 0u) << "flush " << pass + 1;
    }
}

TEST(SoftwareDecodeTest, AfterAFlushPositionsRestartFromTheFramesOwnTimestamps) {
    auto path = mediaPath("av_h264_aac.mp4");
    ZV_REQUIRE_MEDIA(path);
    VideoRun run(1);
    std::vector<std::shared_ptr<MEFrame>> frames;
    // Thirty frames move the position well past the start, which gives the comparison after the
    // seek something to fall below.
    while (frames.size() < 30) {
        auto packet = run.demuxer.next(run.track);
        ASSERT_TRUE(packet);
        auto r = run.decoder->decodePacket(packet->corePacket());
        frames.insert(frames.end(), r.frames.begin(), r.frames.end());
    }
    int64_t late = frames.back()->position();
    // Seek back to the start: the positions must follow, not stay above the old ones.
    run.decoder->flushCodec();
    run.demuxer.rewind();
    std::shared_ptr<MEFrame> first;
    // The first packets after the seek may give no frame because of reordering, so feeding goes on
    // until one appears.
    while (!first) {
        auto packet = run.demuxer.next(run.track);
        ASSERT_TRUE(packet);
        auto r = run.decoder->decodePacket(packet->corePacket());
        if (!r.frames.empty()) first = r.frames.front();
    }
    EXPECT_LT(first->position(), late);
    EXPECT_LE(first->seconds(), 0.1);
}

TEST(SoftwareDecodeTest, CorruptedPacketsNeverCrashAndNeverStopTheDecoder) {
    auto path = mediaPath("av_h264_aac.mp4");
    ZV_REQUIRE_MEDIA(path);
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        TestDemuxer demuxer(path);
        auto track = demuxer.track(type);
        SoftwareDecode decoder(track, test::optionsWithThreads(2));
        // A fixed seed makes the damage the same on every run, since the standard defines the
        // output of mt19937 exactly.
        std::mt19937 random(7);
        int frames = 0;
        while (auto packet = demuxer.next(track)) {
            AVPacket* pkt = packet->corePacket();
            // The payload may be shared with other references, so it is made private before bytes
            // change. In a 20-byte packet the flips land at 4 + (0 to 15), that is on bytes 4 to
            // 19, and the first four stay intact. The same byte can be hit twice, which restores
            // it.
            ASSERT_EQ(av_packet_make_writable(pkt), 0);
            // Every other packet gets a burst of flipped bytes past its first few.
            if (pkt->size > 8 && random() % 2 == 0)
                for (int i = 0; i < 6; ++i) pkt->data[4 + random() % (pkt->size - 4)] ^= 0xA5;
            auto r = decoder.decodePacket(pkt);
            // Errors from single packets are allowed and not checked; the test asks only that some
            // frames come out for each media type.
            frames += int(r.frames.size());
        }
        frames += int(decoder.drain().frames.size());
        EXPECT_GT(frames, 0) << av_get_media_type_string(type);
    }
}

TEST(SoftwareDecodeTest, AStreamWithoutADecoderFailsEveryPacketWithTheReason) {
    test::TestDemuxer demuxer(mediaPath("av_h264_aac.mp4"));
    ZV_REQUIRE_MEDIA(mediaPath("av_h264_aac.mp4"));
    auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
    AVCodecID original = track->stream()->codecpar->codec_id;
    // The codec id is replaced only while the decoder is constructed, then restored so that the
    // demuxer reads packets from an unchanged stream.
    track->stream()->codecpar->codec_id = AV_CODEC_ID_NONE;
    SoftwareDecode decoder(track, std::make_shared<OrvOptions>());
    track->stream()->codecpar->codec_id = original;
    EXPECT_EQ(decoder.codecContext(), nullptr);
    ASSERT_NE(decoder.openError(), nullptr);
    EXPECT_EQ(decoder.openError()->code(), int(OrvPlayerErrorCode::codecContextFindDecoder));
    auto packet = demuxer.next(track);
    auto r = decoder.decodePacket(packet->corePacket());
    // Each packet must report the error kept from opening, not a new one made per call.
    EXPECT_EQ(r.error, decoder.openError());
    EXPECT_TRUE(r.frames.empty());
    EXPECT_TRUE(decoder.drain().frames.empty());
    // With no context to work on, these calls have no result to check; the test is that they
    // return, a repeated flush included.
    decoder.flushCodec();
    decoder.flushCodec();
    decoder.closeDecoder();
}

// A converter that fails, so the receive path's failure reaches the caller.
class FailingConverter final : public Swresample {
  public:
    // Returns no frame together with an error, whatever the input, so the first decoded audio
    // frame triggers the failure.
    ConvertResult convertFrame(const AVFrame*, Timebase) override {
        return {nullptr, makeError(OrvPlayerErrorCode::auidoSwrInit)};
    }
    void releaseConverter() override { released = true; }
    bool released = false;
};

TEST(SoftwareDecodeTest, AConverterFailureFailsTheCallAndDropsItsFrames) {
    auto path = mediaPath("audio_mono48k.m4a");
    ZV_REQUIRE_MEDIA(path);
    TestDemuxer demuxer(path);
    auto track = demuxer.track(AVMEDIA_TYPE_AUDIO);
    auto converter = std::make_unique<FailingConverter>();
    // Taken before the converter is moved into the decoder, and read only while the decoder is
    // still alive.
    auto* converterPtr = converter.get();
    SoftwareDecode decoder(track, std::make_shared<OrvOptions>(), std::move(converter));
    DecodeResult r;
    // A decoder may take packets before its first frame, and the converter runs only on a frame,
    // so the loop goes on until a call fails. If none did, r would hold the last good result and
    // the assertion after the loop would catch it.
    while (auto packet = demuxer.next(track)) {
        r = decoder.decodePacket(packet->corePacket());
        if (!r.ok()) break;
    }
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.frames.empty());
    EXPECT_EQ(r.error->code(), int64_t(OrvPlayerErrorCode::auidoSwrInit));
    decoder.closeDecoder();
    EXPECT_TRUE(converterPtr->released);
}

// PCM packets shorter than one sample, or empty with a payload pointer: refused by the library,
// lost silently, and the decoder goes on.
TEST(SoftwareDecodeTest, ShortAndEmptyAudioPacketsAreSilentlyLost) {
    // Builds a stream by hand, without a file. Stereo 16-bit samples take 2 x 2 = 4 bytes, which
    // is the block_align, and the time base makes one tick one sample.
    AVFormatContext* context = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->format = AV_SAMPLE_FMT_S16;
    stream->codecpar->sample_rate = 48000;
    av_channel_layout_default(&stream->codecpar->ch_layout, 2);
    stream->codecpar->block_align = 4;
    stream->time_base = {1, 48000};
    auto track = AssetTrack::make(stream);
    SoftwareDecode decoder(track, std::make_shared<OrvOptions>());
    ASSERT_TRUE(decoder.codecContext());
    // libavcodec may read past the end of a packet, so its input must be followed by this much
    // zeroed padding.
    uint8_t payload[4096 + AV_INPUT_BUFFER_PADDING_SIZE] = {};
    // Sizes 1, 3 and 2 are under the 4 bytes of one stereo sample, and 0 comes with a non-null
    // pointer. Only 4096 decodes, to 1024 samples in one frame; the 2 after it checks a short
    // packet that follows a good one.
    int sizes[] = {1, 3, 0, 4096, 2};
    int frames = 0;
    for (int size : sizes) {
        AVPacket* pkt = av_packet_alloc();
        // The packet has no buffer reference, so av_packet_free leaves the stack array alone and
        // each size can reuse it.
        pkt->data = payload;
        pkt->size = size;
        auto r = decoder.decodePacket(pkt);
        EXPECT_TRUE(r.ok()) << "size " << size;
        frames += int(r.frames.size());
        av_packet_free(&pkt);
    }
    EXPECT_EQ(frames, 1);
    avformat_free_context(context);
}

}  // namespace
}  // namespace zv

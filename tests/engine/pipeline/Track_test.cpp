// Track pipelines end to end: packets from a demuxer in, frames out, under seeks, loops,
// shutdowns and bad input. Every test that involves a decode thread runs under a watchdog.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "engine/decode/SoftwareDecode.h"
#include "engine/model/AudioFrame.h"
#include "engine/model/VideoVTBFrame.h"
#include "engine/pipeline/AsyncPlayerItemTrack.h"
#include "engine/pipeline/PipelineTestSupport.h"

namespace zv {
namespace {

using namespace std::chrono_literals;
using test::Consumer;
using test::mediaPath;
using test::RecordingDelegate;
using test::TestDemuxer;
using test::Watchdog;

constexpr const char* kBFrameClip = "av_h264_aac.mp4";  // 75 frames, -bf 3

enum class Variant { sync, async };

std::shared_ptr<FFPlayerItemTrack> makeTrack(Variant v, std::shared_ptr<TrackProtocol> track,
                                             std::shared_ptr<OrvOptions> options,
                                             FFPlayerItemTrack::DecoderMaker maker = {}) {
    if (v == Variant::async) {
        return maker ? std::make_shared<AsyncPlayerItemTrack>(track, options, maker)
                     : std::make_shared<AsyncPlayerItemTrack>(track, options);
    }
    return maker ? std::make_shared<FFPlayerItemTrack>(track, options, maker)
                 : std::make_shared<FFPlayerItemTrack>(track, options);
}

// Feeds every packet of one stream into a track, then ends its input, while a consumer takes
// the frames. Returns the frames handed out.
std::vector<std::shared_ptr<MEFrame>> playThrough(Variant variant, const std::string& file,
                                                  AVMediaType type,
                                                  std::shared_ptr<OrvOptions> options) {
    TestDemuxer demuxer(mediaPath(file));
    auto track = demuxer.track(type);
    if (!track) return {};
    auto delegate = std::make_shared<RecordingDelegate>();
    auto pipeline = makeTrack(variant, track, options);
    pipeline->setDelegate(delegate);
    pipeline->startDecoding();
    Consumer consumer(pipeline, delegate);
    while (auto packet = demuxer.next(track)) pipeline->enqueuePacket(packet);
    pipeline->setEndOfFile(true);
    EXPECT_TRUE(consumer.waitFinished()) << "track never reported finished";
    consumer.stop();
    pipeline->shutdown();
    return consumer.frames();
}

struct ThroughCase {
    const char* file;
    AVMediaType type;
    Variant variant;
};

TEST(PipelineTest, HandsOutEveryFrameOfTheFileIncludingTheDrainedOnes) {
    const ThroughCase cases[] = {
        {kBFrameClip, AVMEDIA_TYPE_VIDEO, Variant::async},
        {kBFrameClip, AVMEDIA_TYPE_VIDEO, Variant::sync},
        {kBFrameClip, AVMEDIA_TYPE_AUDIO, Variant::async},
        {"odd_641x361_ffv1.mkv", AVMEDIA_TYPE_VIDEO, Variant::async},
        {"audio_51.m4a", AVMEDIA_TYPE_AUDIO, Variant::async},
        {"hevc.mp4", AVMEDIA_TYPE_VIDEO, Variant::async},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.variant == Variant::async ? " async " : " sync ") +
                     av_get_media_type_string(c.type));
        ZV_REQUIRE_MEDIA(mediaPath(c.file));
        Watchdog watchdog(std::string("play through ") + c.file);
        auto frames = playThrough(c.variant, c.file, c.type, test::optionsWithThreads(2));
        EXPECT_EQ(int(frames.size()), test::referenceFrameCount(mediaPath(c.file), c.type, 2));
        for (size_t i = 1; i < frames.size(); ++i)
            ASSERT_GE(frames[i]->position(), frames[i - 1]->position()) << "frame " << i;
        for (const auto& f : frames) {
            if (c.type == AVMEDIA_TYPE_VIDEO) {
                ASSERT_NE(dynamic_cast<VideoVTBFrame*>(f.get()), nullptr);
            } else {
                ASSERT_NE(dynamic_cast<AudioFrame*>(f.get()), nullptr);
            }
        }
    }
}

TEST(PipelineTest, OddSizedPicturesKeepTheirSize) {
    ZV_REQUIRE_MEDIA(mediaPath("odd_641x361_ffv1.mkv"));
    Watchdog watchdog("odd size");
    auto frames = playThrough(Variant::async, "odd_641x361_ffv1.mkv", AVMEDIA_TYPE_VIDEO,
                              test::optionsWithThreads(1));
    ASSERT_FALSE(frames.empty());
    auto* video = dynamic_cast<VideoVTBFrame*>(frames.front().get());
    ASSERT_TRUE(video && video->corePixelBuffer());
    EXPECT_EQ(video->corePixelBuffer()->width(), 641);
    EXPECT_EQ(video->corePixelBuffer()->height(), 361);
}

// Sum of samples across a sample-rate and channel-count change stays the length of the audio.
TEST(PipelineTest, AudioFormatChangeMidStreamKeepsDecoding) {
    auto path = mediaPath("audio_rate_change.mp3");
    ZV_REQUIRE_MEDIA(path);
    Watchdog watchdog("rate change");
    auto frames = playThrough(Variant::async, "audio_rate_change.mp3", AVMEDIA_TYPE_AUDIO,
                              test::optionsWithThreads(1));
    EXPECT_EQ(int(frames.size()), test::referenceFrameCount(path, AVMEDIA_TYPE_AUDIO));
    int64_t samples = 0;
    for (auto& f : frames) samples += dynamic_cast<AudioFrame&>(*f).numberOfSamples();
    double seconds = double(samples) / OrvOptions::outputSampleRate.load();
    EXPECT_NEAR(seconds, 4.0, 0.15) << "two 2-second halves at different rates";
}

TEST(PipelineTest, AccurateSeekDropsFramesEndingBeforeTheTarget) {
    auto path = mediaPath("video_only_gop250.mp4");
    ZV_REQUIRE_MEDIA(path);
    for (bool accurate : {true, false}) {
        SCOPED_TRACE(accurate ? "accurate" : "not accurate");
        Watchdog watchdog("accurate seek");
        TestDemuxer demuxer(path);
        auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
        auto options = test::optionsWithThreads(1);
        options->isAccurateSeek = accurate;
        auto delegate = std::make_shared<RecordingDelegate>();
        auto pipeline = makeTrack(Variant::async, track, options);
        pipeline->setDelegate(delegate);
        pipeline->startDecoding();
        pipeline->seek(2.0);
        Consumer consumer(pipeline, delegate);
        // One key frame at 0: the whole file is decoded from the start, as after a real seek.
        while (auto packet = demuxer.next(track)) pipeline->enqueuePacket(packet);
        pipeline->setEndOfFile(true);
        ASSERT_TRUE(consumer.waitFinished());
        auto frames = consumer.frames();
        int total = test::referenceFrameCount(path, AVMEDIA_TYPE_VIDEO);
        ASSERT_FALSE(frames.empty());
        if (accurate) {
            const auto tb = frames.front()->timebase();
            for (auto& f : frames) ASSERT_GE(tb.seconds(f->position() + f->duration()), 2.0 - 1e-9);
            EXPECT_LE(frames.front()->seconds(), 2.0) << "the frame showing 2.0 s was kept";
            EXPECT_LT(int(frames.size()), total);
            EXPECT_EQ(pipeline->seekTime(), 0.0) << "first kept frame clears the filter";
        } else {
            EXPECT_EQ(int(frames.size()), total);
        }
        pipeline->shutdown();
    }
}

// The real decoder, counting the pictures it hands out and the skip settings it is given.
class CountingDecode final : public DecodeProtocol {
  public:
    CountingDecode(std::shared_ptr<TrackProtocol> track, std::shared_ptr<OrvOptions> options)
        : inner_(std::make_shared<SoftwareDecode>(track, std::move(options))) {}
    void prepareToDecode() override { inner_->prepareToDecode(); }
    DecodeResult decodePacket(const AVPacket* packet) override {
        return counted(inner_->decodePacket(packet));
    }
    DecodeResult drain() override { return counted(inner_->drain()); }
    void flushCodec() override { inner_->flushCodec(); }
    void closeDecoder() override { inner_->closeDecoder(); }
    void setSkipFrames(SkipFrames skip) override {
        if (skip == SkipFrames::nonReference) ++toldNonReference;
        inner_->setSkipFrames(skip);
    }
    std::atomic<int> pictures{0}, toldNonReference{0};

  private:
    DecodeResult counted(DecodeResult result) {
        pictures += int(result.frames.size());
        return result;
    }
    std::shared_ptr<SoftwareDecode> inner_;
};

std::optional<StillImage> imageOf(const MEFrame& frame) {
    auto* video = dynamic_cast<const VideoVTBFrame*>(&frame);
    if (!video || !video->corePixelBuffer()) return std::nullopt;
    return video->corePixelBuffer()->makeImage();
}

// An accurate seek decodes from the key frame and leaves the pictures no other refers to
// undecoded up to the target; the first picture out is still exactly the one shown at the
// target, to the pixel: when the target falls on a skippable B-frame, right at a picture's start
// (the picture ending there is not the target's) or inside a picture.
TEST(PipelineTest, AccurateSeekSkipsUnreferencedPicturesYetStartsAtTheTargetPicture) {
    const auto path = mediaPath(kBFrameClip);
    ZV_REQUIRE_MEDIA(path);
    Watchdog watchdog("exact accurate seek");
    const auto reference =
        playThrough(Variant::async, kBFrameClip, AVMEDIA_TYPE_VIDEO, test::optionsWithThreads(1));
    ASSERT_GT(reference.size(), 20u);
    int skippedAny = 0, toldAny = 0;
    // Consecutive pictures past the key frame: with three B-frames between references, some of
    // them are pictures nothing refers to.
    for (size_t index = 8; index < 16; ++index) {
        const MEFrame& expected = *reference[index];
        const Timebase tb = expected.timebase();
        const double start = tb.seconds(expected.position());
        const double inside = tb.seconds(expected.position() + expected.duration() / 2);
        for (double target : {start, inside}) {
            SCOPED_TRACE("picture " + std::to_string(index) + " target " + std::to_string(target));
            TestDemuxer demuxer(path);
            auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
            auto options = test::optionsWithThreads(1);
            options->isAccurateSeek = true;
            std::shared_ptr<CountingDecode> decoder;
            auto delegate = std::make_shared<RecordingDelegate>();
            auto pipeline = makeTrack(Variant::async, track, options,
                                      [&decoder](const std::shared_ptr<TrackProtocol>& t,
                                                 const std::shared_ptr<OrvOptions>& o) {
                                          if (!decoder)
                                              decoder = std::make_shared<CountingDecode>(t, o);
                                          return decoder;
                                      });
            pipeline->setDelegate(delegate);
            pipeline->startDecoding();
            pipeline->seek(target);
            Consumer consumer(pipeline, delegate);
            // One key frame at 0: every packet from the start, as after a real seek.
            while (auto packet = demuxer.next(track)) pipeline->enqueuePacket(packet);
            pipeline->setEndOfFile(true);
            ASSERT_TRUE(consumer.waitFinished());
            pipeline->shutdown();
            const auto frames = consumer.frames();
            ASSERT_FALSE(frames.empty());
            EXPECT_EQ(frames.front()->position(), expected.position());
            EXPECT_EQ(int(frames.size()), int(reference.size() - index));
            const auto got = imageOf(*frames.front());
            const auto want = imageOf(expected);
            ASSERT_TRUE(got && want);
            EXPECT_TRUE(got->rgb == want->rgb) << "the target picture differs from a full decode";
            toldAny += decoder->toldNonReference.load();
            if (decoder->pictures.load() < int(reference.size())) ++skippedAny;
        }
    }
    EXPECT_GT(toldAny, 0) << "the decoder was never told to skip";
    EXPECT_GT(skippedAny, 0) << "no seek left a picture undecoded";
}

TEST(PipelineTest, SeekReleasesADecoderBlockedOnAFullOutputQueue) {
    auto path = mediaPath("video_only_gop250.mp4");
    ZV_REQUIRE_MEDIA(path);
    Watchdog watchdog("seek while blocked");
    TestDemuxer demuxer(path);
    auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
    auto options = test::optionsWithThreads(1);
    options->isAccurateSeek = false;
    auto delegate = std::make_shared<RecordingDelegate>();
    auto pipeline = makeTrack(Variant::async, track, options);
    pipeline->setDelegate(delegate);
    pipeline->startDecoding();
    pipeline->seek(0);  // the opening seek: spends the decoder's first-flush pass
    auto packets = demuxer.all(track);
    for (auto& p : packets) pipeline->enqueuePacket(p);
    // Nobody takes frames: the decoder fills the queue and blocks.
    ASSERT_TRUE(
        test::waitFor([&] { return pipeline->queuedFrameCount() == pipeline->frameMaxCount(); }));
    ASSERT_GT(pipeline->queuedPacketCount(), 0);
    EXPECT_GT(pipeline->queuedPacketBytes(), 0);
    pipeline->seek(0);
    EXPECT_EQ(pipeline->queuedFrameCount(), 0);
    EXPECT_EQ(pipeline->queuedPacketCount(), 0);
    // The flushed packets leave the byte count with them (the one the decoder held included).
    EXPECT_TRUE(test::waitFor([&] { return pipeline->queuedPacketBytes() == 0; }))
        << pipeline->queuedPacketBytes() << " bytes still counted";
    // The same packets again after the seek: exactly one pass of frames comes out.
    Consumer consumer(pipeline, delegate);
    for (auto& p : packets) pipeline->enqueuePacket(p);
    pipeline->setEndOfFile(true);
    ASSERT_TRUE(consumer.waitFinished());
    EXPECT_EQ(pipeline->queuedPacketBytes(), 0);
    auto frames = consumer.frames();
    EXPECT_EQ(int(frames.size()), test::referenceFrameCount(path, AVMEDIA_TYPE_VIDEO));
    for (size_t i = 1; i < frames.size(); ++i)
        ASSERT_GT(frames[i]->position(), frames[i - 1]->position());
    pipeline->shutdown();
}

// Holds the first picture on its way to the output queue (in the decoder's look at the clock)
// until the test lets it go.
class HoldingDelegate final : public CodecCapacityDelegate {
  public:
    void capacityChanged(PlayerItemTrackProtocol&) override {}
    void trackFinished(PlayerItemTrackProtocol&) override {}
    std::optional<PresentationClock> presentationClock() const override {
        std::unique_lock lock(mutex_);
        if (!held_) {
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        return std::nullopt;
    }
    void waitHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool held_ = false;
    bool released_ = false;
};

// A picture decoded before a seek and still on its way to the output queue as the seek empties
// it stays out: in the queue it would be the first picture after the seek, the one the view is
// told of and draws, instead of the seek's own.
TEST(PipelineTest, APictureOnItsWayAsASeekFlushesIsNotQueuedAfterIt) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("seek while a picture is on its way");
    TestDemuxer demuxer(mediaPath(kBFrameClip));
    auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
    auto options = test::optionsWithThreads(1);
    options->isAccurateSeek = false;
    auto delegate = std::make_shared<HoldingDelegate>();
    auto pipeline = makeTrack(Variant::sync, track, options);
    pipeline->setDelegate(delegate);
    pipeline->startDecoding();
    auto packets = demuxer.all(track);
    std::thread decoding([&] {
        for (auto& p : packets) {
            pipeline->enqueuePacket(p);
            if (pipeline->state() != MECodecState::decoding) break;
        }
    });
    delegate->waitHeld();
    pipeline->seek(1.0);
    delegate->release();
    decoding.join();
    EXPECT_EQ(pipeline->queuedFrameCount(), 0);
    EXPECT_EQ(pipeline->nextFrame(), nullptr);
    pipeline->shutdown();
}

// A decoding video track of the B-frame clip with a consumer taking its frames, and every packet
// of the clip read (queued only by the test).
struct DecodingTrack {
    DecodingTrack() : demuxer(path) {
        pipeline->setDelegate(delegate);
        pipeline->startDecoding();
        packets = demuxer.all(track);
    }
    std::string path = mediaPath(kBFrameClip);
    TestDemuxer demuxer;
    std::shared_ptr<AssetTrack> track = demuxer.track(AVMEDIA_TYPE_VIDEO);
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<AsyncPlayerItemTrack> pipeline =
        std::make_shared<AsyncPlayerItemTrack>(track, test::optionsWithThreads(2));
    Consumer consumer{pipeline, delegate};
    std::vector<std::shared_ptr<Packet>> packets;
};

TEST(PipelineTest, LoopQueuePromotionPlaysTheFileTwice) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("loop");
    DecodingTrack d;
    auto& [path, demuxer, track, delegate, pipeline, consumer, packets] = d;
    for (auto& p : packets) pipeline->enqueuePacket(p);
    // The source reaches the end and, looping, reads the file again into the loop queue.
    pipeline->setLoopModel(true);
    EXPECT_TRUE(pipeline->isEndOfFile());
    EXPECT_TRUE(pipeline->hasLoopPacketQueue());
    for (auto& p : packets) pipeline->enqueuePacket(p);
    ASSERT_TRUE(consumer.waitFinished(1));
    int firstPass = int(consumer.frames().size());
    EXPECT_EQ(pipeline->state(), MECodecState::finished);
    // trackFinished: the source promotes the loop queue and starts decoding again.
    pipeline->setLoopModel(false);
    EXPECT_FALSE(pipeline->hasLoopPacketQueue());
    EXPECT_EQ(pipeline->queuedPacketCount(), int(packets.size()));
    // Counted while waiting in the loop queue, and still once promoted.
    int64_t bytes = 0;
    for (auto& p : packets) bytes += p->size();
    EXPECT_EQ(pipeline->queuedPacketBytes(), bytes);
    pipeline->startDecoding();
    // nextFrame repeats trackFinished while finished; count the second run's reports only.
    delegate->finishes = 0;
    pipeline->setEndOfFile(true);
    ASSERT_TRUE(consumer.waitFinished(1));
    int reference = test::referenceFrameCount(path, AVMEDIA_TYPE_VIDEO, 2);
    EXPECT_EQ(firstPass, reference);
    EXPECT_EQ(int(consumer.frames().size()), 2 * reference);
    EXPECT_EQ(pipeline->queuedPacketBytes(), 0);
    pipeline->shutdown();
}

// At the end of playback the media source's startDecoding can find the last run still draining
// and do nothing; when that run then finishes, a seek arriving after it must start a run of its
// own, or its flush and the packets behind it wait for ever (found by fuzzing with seeks).
TEST(PipelineTest, SeekAfterTheRunFinishedStartsANewRun) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("seek after the run finished");
    DecodingTrack d;
    auto& [path, demuxer, track, delegate, pipeline, consumer, packets] = d;
    for (auto& p : packets) pipeline->enqueuePacket(p);
    pipeline->setEndOfFile(true);
    ASSERT_TRUE(consumer.waitFinished(1));
    ASSERT_EQ(pipeline->state(), MECodecState::finished);
    const int firstPass = int(consumer.frames().size());

    // No startDecoding: it came while the run was still alive.
    pipeline->seek(0);
    delegate->finishes = 0;
    for (auto& p : packets) pipeline->enqueuePacket(p);
    pipeline->setEndOfFile(true);
    ASSERT_TRUE(consumer.waitFinished(1)) << "state " << int(pipeline->state());
    EXPECT_EQ(int(consumer.frames().size()), 2 * firstPass);
    pipeline->shutdown();
}

TEST(PipelineTest, LoopOnAndOffWithoutPacketsLeavesAnEmptyQueue) {
    auto path = mediaPath(kBFrameClip);
    ZV_REQUIRE_MEDIA(path);
    TestDemuxer demuxer(path);
    auto pipeline = std::make_shared<AsyncPlayerItemTrack>(demuxer.track(AVMEDIA_TYPE_AUDIO),
                                                           test::optionsWithThreads(1));
    pipeline->setLoopModel(true);
    pipeline->setLoopModel(false);
    EXPECT_EQ(pipeline->queuedPacketCount(), 0);
    EXPECT_FALSE(pipeline->hasLoopPacketQueue());
    EXPECT_EQ(pipeline->operationQueueName(), "OrvPlayer_soun");
    EXPECT_EQ(pipeline->frameMaxCount(), 16);
}

// A decoder the test controls: counts calls, can fail, can hand out chosen frames.
class ScriptedDecoder final : public DecodeProtocol {
  public:
    std::function<DecodeResult()> onPacket = [] { return DecodeResult{}; };
    bool hardware = false;
    std::atomic<int> closes{0}, flushes{0}, prepares{0}, packets{0};
    void prepareToDecode() override { ++prepares; }
    DecodeResult decodePacket(const AVPacket*) override {
        ++packets;
        return onPacket();
    }
    DecodeResult drain() override { return {}; }
    void flushCodec() override { ++flushes; }
    void closeDecoder() override { ++closes; }
    bool isHardwareDecoder() const override { return hardware; }
    void setSkipFrames(SkipFrames value) override { skip = value; }
    std::atomic<SkipFrames> skip{SkipFrames::none};
};

struct ScriptedSetup {
    explicit ScriptedSetup(AVMediaType type = AVMEDIA_TYPE_VIDEO, Variant v = Variant::async)
        : demuxer(mediaPath(kBFrameClip)) {
        track = demuxer.track(type);
        if (!track) return;
        options = test::optionsWithThreads(1);
        decoder = std::make_shared<ScriptedDecoder>();
        auto d = decoder;
        pipeline = makeTrack(v, track, options,
                             [d](const std::shared_ptr<TrackProtocol>&,
                                 const std::shared_ptr<OrvOptions>&) { return d; });
        delegate = std::make_shared<RecordingDelegate>();
        pipeline->setDelegate(delegate);
    }
    TestDemuxer demuxer;
    std::shared_ptr<AssetTrack> track;
    std::shared_ptr<OrvOptions> options;
    std::shared_ptr<ScriptedDecoder> decoder;
    std::shared_ptr<FFPlayerItemTrack> pipeline;
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST(PipelineTest, ShutdownWakesADecoderWaitingForPackets) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("shutdown while waiting");
    ScriptedSetup s;
    s.pipeline->startDecoding();
    ASSERT_TRUE(test::waitFor([&] { return s.decoder->prepares.load() == 1; }));
    s.pipeline->shutdown();
    // Not eventually: the media source frees the stream descriptions as soon as this returns.
    ASSERT_EQ(s.decoder->closes.load(), 1) << "shutdown returned before the decode thread ended";
    EXPECT_EQ(s.pipeline->state(), MECodecState::closed);
    s.pipeline->startDecoding();  // a closed track stays closed
    EXPECT_EQ(s.pipeline->state(), MECodecState::closed);
}

// The input can end while the decode thread waits on an empty packet queue (it kept up with the
// reader); it must still drain and finish.
TEST(PipelineTest, EndOfInputWakesADecodeThreadWaitingForPackets) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("end while waiting");
    ScriptedSetup s;
    s.pipeline->startDecoding();
    for (int i = 0; i < 3; ++i) s.pipeline->enqueuePacket(s.demuxer.next(s.track));
    ASSERT_TRUE(test::waitFor([&] { return s.decoder->packets.load() == 3; }));
    std::this_thread::sleep_for(10ms);  // back in the wait for packets
    s.pipeline->setEndOfFile(true);
    EXPECT_TRUE(test::waitFor([&] { return s.pipeline->state() == MECodecState::finished; }))
        << "the decode thread slept through the end of its input";
    EXPECT_EQ(s.pipeline->queuedPacketCount(), 0);
    s.pipeline->shutdown();
}

// A seek while the decode thread waits, then the first packet of the new position: that packet
// (the key frame) must be decoded, not mistaken for a stale one.
TEST(PipelineTest, FirstPacketAfterASeekIsDecoded) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("packet after seek");
    ScriptedSetup s;
    s.pipeline->startDecoding();
    s.pipeline->enqueuePacket(s.demuxer.next(s.track));
    ASSERT_TRUE(test::waitFor([&] { return s.decoder->packets.load() == 1; }));
    for (int round = 0; round < 20; ++round) {
        s.pipeline->seek(0);
        s.pipeline->enqueuePacket(s.demuxer.next(s.track));
        ASSERT_TRUE(test::waitFor([&] { return s.decoder->packets.load() == 2 + round; }))
            << "round " << round;
    }
    s.pipeline->shutdown();
}

TEST(PipelineTest, DroppingATrackEndsItsWaitingDecodeThread) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("drop while waiting");
    ScriptedSetup s;
    s.pipeline->startDecoding();
    ASSERT_TRUE(test::waitFor([&] { return s.decoder->prepares.load() == 1; }));
    s.pipeline.reset();
    // The decode thread may hold the track for a moment between two looks at it; the decoders
    // close when that last reference goes.
    EXPECT_TRUE(test::waitFor([&] { return s.decoder->closes.load() == 1; }))
        << "released with the track";
}

TEST(PipelineTest, ShutdownWakesADecoderBlockedOnAFullOutputQueue) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("shutdown while blocked");
    ScriptedSetup s;
    auto tb = s.track->timebase();
    std::atomic<int64_t> next{0};
    s.decoder->onPacket = [&] {
        auto f = std::make_shared<VideoVTBFrame>(tb);
        f->setPosition(next++);
        f->setDuration(1);
        return DecodeResult{{f}, nullptr};
    };
    s.pipeline->startDecoding();
    for (int i = 0; i < 40; ++i) s.pipeline->enqueuePacket(s.demuxer.next(s.track));
    ASSERT_TRUE(test::waitFor(
        [&] { return s.pipeline->queuedFrameCount() == s.pipeline->frameMaxCount(); }));
    s.pipeline->shutdown();
    ASSERT_EQ(s.decoder->closes.load(), 1);
    EXPECT_EQ(s.pipeline->nextFrame(), nullptr);
}

// Shutdown in the middle of a packet: the decoder is still reading the stream description, which
// the media source frees right after shutdown returns.
TEST(PipelineTest, ShutdownReturnsOnlyAfterThePacketBeingDecoded) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("shutdown mid-packet");
    ScriptedSetup s;
    std::atomic<bool> inPacket{false}, packetDone{false};
    s.decoder->onPacket = [&] {
        inPacket = true;
        std::this_thread::sleep_for(100ms);
        packetDone = true;
        return DecodeResult{};
    };
    s.pipeline->startDecoding();
    s.pipeline->enqueuePacket(s.demuxer.next(s.track));
    ASSERT_TRUE(test::waitFor([&] { return inPacket.load(); }));
    s.pipeline->shutdown();
    EXPECT_TRUE(packetDone.load());
    EXPECT_EQ(s.decoder->closes.load(), 1);
}

TEST(PipelineTest, StartDecodingWhileRunningDoesNothing) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("double start");
    ScriptedSetup s;
    s.pipeline->startDecoding();
    s.pipeline->startDecoding();
    ASSERT_TRUE(test::waitFor([&] { return s.decoder->prepares.load() >= 1; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(s.decoder->prepares.load(), 1);
    s.pipeline->shutdown();
}

TEST(PipelineTest, HardwareFailureFallsBackToSoftwareForTheSamePacket) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("fallback");
    ScriptedSetup s(AVMEDIA_TYPE_VIDEO, Variant::sync);
    s.decoder->hardware = true;
    s.decoder->onPacket = [] { return DecodeResult{{}, makeError(OrvPlayerErrorCode::unknown)}; };
    s.pipeline->startDecoding();
    Consumer consumer(s.pipeline, s.delegate);
    while (auto p = s.demuxer.next(s.track)) s.pipeline->enqueuePacket(p);
    s.pipeline->setEndOfFile(true);
    ASSERT_TRUE(consumer.waitFinished());
    EXPECT_EQ(s.decoder->packets.load(), 1) << "the hardware decoder is never tried again";
    EXPECT_EQ(s.decoder->closes.load(), 1);
    EXPECT_EQ(int(consumer.frames().size()),
              test::referenceFrameCount(mediaPath(kBFrameClip), AVMEDIA_TYPE_VIDEO));
    s.pipeline->shutdown();
}

TEST(PipelineTest, ADecodeFailureStopsTheTrackIsToldOnceAndTheEndIsStillReported) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    for (Variant v : {Variant::async, Variant::sync}) {
        SCOPED_TRACE(v == Variant::async ? "async" : "sync");
        Watchdog watchdog("failure");
        ScriptedSetup s(AVMEDIA_TYPE_VIDEO, v);
        s.decoder->onPacket = [] {
            return DecodeResult{{}, makeError(OrvPlayerErrorCode::codecVideoReceiveFrame)};
        };
        s.pipeline->startDecoding();
        for (int i = 0; i < 5; ++i) s.pipeline->enqueuePacket(s.demuxer.next(s.track));
        // The state turns first, on the decoding thread, and the media source hears of it just
        // after: both are waited for.
        ASSERT_TRUE(test::waitFor([&] {
            return s.pipeline->state() == MECodecState::failed && s.delegate->failures.load() > 0;
        }));
        EXPECT_EQ(s.decoder->packets.load(), 1) << "later packets are not decoded";
        EXPECT_EQ(s.delegate->failures.load(), 1) << "the media source hears of it, once";
        EXPECT_EQ(s.delegate->failedCode.load(), int(OrvPlayerErrorCode::codecVideoReceiveFrame));
        // The failed run drops what is still queued, then finishes.
        s.pipeline->setEndOfFile(true);
        EXPECT_TRUE(test::waitFor([&] { return s.pipeline->state() == MECodecState::finished; }));
        EXPECT_EQ(s.pipeline->queuedPacketCount(), 0);
        EXPECT_EQ(s.pipeline->nextFrame(), nullptr);
        EXPECT_GE(s.delegate->finishes.load(), 1);
        s.pipeline->shutdown();
    }
}

TEST(PipelineTest, FramesOfTheWrongTypeAndZeroSampleFramesAreHandled) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("frame types");
    ScriptedSetup s(AVMEDIA_TYPE_AUDIO, Variant::sync);
    auto tb = s.track->timebase();
    s.decoder->onPacket = [tb] {
        auto empty = std::make_shared<AudioFrame>(0, 2);  // zero samples, zero duration
        empty->setTimebase(tb);
        auto picture = std::make_shared<VideoVTBFrame>(tb);  // not an audio frame
        auto real = std::make_shared<AudioFrame>(4096, 2);
        real->setTimebase(tb);
        real->setNumberOfSamples(1024);
        real->setDuration(1024);
        return DecodeResult{{empty, picture, real}, nullptr};
    };
    s.pipeline->startDecoding();
    s.pipeline->enqueuePacket(s.demuxer.next(s.track));
    EXPECT_EQ(s.pipeline->queuedFrameCount(), 2) << "the picture is dropped";
    EXPECT_EQ(dynamic_cast<AudioFrame&>(*s.pipeline->nextFrame()).numberOfSamples(), 0);
    EXPECT_EQ(dynamic_cast<AudioFrame&>(*s.pipeline->nextFrame()).numberOfSamples(), 1024);
    // With a seek pending, a frame ending at or before 0 can never be the target.
    s.pipeline->seek(0.001);
    s.pipeline->enqueuePacket(s.demuxer.next(s.track));
    EXPECT_EQ(s.pipeline->queuedFrameCount(), 1);
    s.pipeline->shutdown();
}

TEST(PipelineTest, NextFrameReportsTheEndOnlyWhenFinishedAndEmpty) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    ScriptedSetup s(AVMEDIA_TYPE_VIDEO, Variant::sync);
    s.pipeline->startDecoding();
    EXPECT_EQ(s.pipeline->nextFrame(), nullptr);
    EXPECT_EQ(s.delegate->finishes.load(), 0);
    s.pipeline->setEndOfFile(true);
    EXPECT_EQ(s.pipeline->nextFrame(), nullptr);
    EXPECT_EQ(s.delegate->finishes.load(), 1);

    // A subtitle track never calls its delegate from nextFrame.
    AVFormatContext* context = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
    stream->time_base = {1, 1000};
    auto subtitle = AssetTrack::make(stream);
    auto decoder = std::make_shared<ScriptedDecoder>();
    auto pipeline = std::make_shared<FFPlayerItemTrack>(
        subtitle, s.options,
        [decoder](const std::shared_ptr<TrackProtocol>&, const std::shared_ptr<OrvOptions>&) {
            return decoder;
        });
    auto delegate = std::make_shared<RecordingDelegate>();
    pipeline->setDelegate(delegate);
    pipeline->startDecoding();
    pipeline->setEndOfFile(true);
    pipeline->nextFrame();
    EXPECT_EQ(delegate->finishes.load(), 0);
    EXPECT_EQ(pipeline->frameMaxCount(), 256);
    pipeline.reset();
    avformat_free_context(context);
}

TEST(PipelineTest, CorruptedPacketsAndMissingDecodersNeverWedgeATrack) {
    auto path = mediaPath(kBFrameClip);
    ZV_REQUIRE_MEDIA(path);
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        for (bool missingDecoder : {false, true}) {
            SCOPED_TRACE(std::string(av_get_media_type_string(type)) +
                         (missingDecoder ? " without decoder" : " corrupted"));
            Watchdog watchdog("bad input");
            TestDemuxer demuxer(path);
            auto track = demuxer.track(type);
            AVCodecID original = track->stream()->codecpar->codec_id;
            if (missingDecoder) track->stream()->codecpar->codec_id = AV_CODEC_ID_NONE;
            auto delegate = std::make_shared<RecordingDelegate>();
            auto pipeline =
                std::make_shared<AsyncPlayerItemTrack>(track, test::optionsWithThreads(2));
            track->stream()->codecpar->codec_id = original;
            pipeline->setDelegate(delegate);
            pipeline->startDecoding();
            Consumer consumer(pipeline, delegate);
            std::mt19937 random(11);
            while (auto packet = demuxer.next(track)) {
                AVPacket* pkt = packet->corePacket();
                if (!missingDecoder && pkt->size > 8 && av_packet_make_writable(pkt) == 0)
                    for (int i = 0; i < 8; ++i) pkt->data[random() % pkt->size] ^= 0x5A;
                pipeline->enqueuePacket(packet);
            }
            pipeline->setEndOfFile(true);
            ASSERT_TRUE(consumer.waitFinished());
            if (missingDecoder) {
                EXPECT_TRUE(consumer.frames().empty());
                // Known when the track is made, and told as the first packet fails.
                ASSERT_NE(pipeline->decoderError(), nullptr);
                EXPECT_EQ(pipeline->decoderError()->code(),
                          int(OrvPlayerErrorCode::codecContextFindDecoder));
                EXPECT_EQ(delegate->failures.load(), 1);
            } else {
                EXPECT_EQ(pipeline->decoderError(), nullptr);
            }
            pipeline->shutdown();
        }
    }
}

TEST(PipelineTest, DegenerateStreamDescriptionsStillDecode) {
    auto path = mediaPath(kBFrameClip);
    ZV_REQUIRE_MEDIA(path);
    Watchdog watchdog("degenerate description");
    TestDemuxer demuxer(path);
    AVStream* stream = demuxer.track(AVMEDIA_TYPE_VIDEO)->stream();
    // The description sees time base 0/0 and SAR 0/1; the demuxer keeps its own time base.
    AVRational original = stream->time_base;
    stream->time_base = {0, 0};
    stream->codecpar->sample_aspect_ratio = {0, 1};
    auto track = AssetTrack::make(stream);
    stream->time_base = original;
    EXPECT_EQ(track->timebase(), (Timebase{1, 25000}));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto pipeline = std::make_shared<AsyncPlayerItemTrack>(track, test::optionsWithThreads(1));
    pipeline->setDelegate(delegate);
    pipeline->startDecoding();
    pipeline->seek(1.0);  // accurate seek on a made-up time base
    Consumer consumer(pipeline, delegate);
    while (auto packet = demuxer.next(track)) pipeline->enqueuePacket(packet);
    pipeline->setEndOfFile(true);
    ASSERT_TRUE(consumer.waitFinished());
    EXPECT_FALSE(consumer.frames().empty());
    pipeline->shutdown();
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// The video queue holds 8 pictures unless that would pass its byte budget: big pictures get
// fewer (a power of two, never under two), unknown sizes keep the count.
TEST(PipelineTest, VideoQueueIsBoundedByBytesAsWellAsByCount) {
    struct Case {
        const char* what;
        int64_t pictureBytes;
        int64_t capacity;
    };
    const int64_t k1080p = 1920 * 1080 * 3 / 2;
    for (const Case& c : {Case{"480p", 854 * 480 * 3 / 2, 8}, Case{"1080p", k1080p, 8},
                          Case{"4K", 4 * k1080p, 4}, Case{"4K 10-bit", 8 * k1080p, 2},
                          Case{"8K 10-bit", 32 * k1080p, 2}, Case{"unknown size", 0, 8}}) {
        SCOPED_TRACE(c.what);
        const int64_t capacity = FFPlayerItemTrack::videoCapacity(8, c.pictureBytes);
        EXPECT_EQ(capacity, c.capacity);
        if (c.pictureBytes > 0 && capacity > FFPlayerItemTrack::kMinimumVideoFrames) {
            EXPECT_LE(capacity * c.pictureBytes, FFPlayerItemTrack::kVideoQueueBytes);
        }
    }
}

// A video track that falls behind the clock drops from the decoder on: with the outputs' clock far
// ahead of every picture the decoder is told to skip (fewer pictures decoded than the stream has)
// and late pictures go no further; with the clock behind the pictures, or no clock at all (no
// sound, a seek), every picture is decoded and handed out, as on a machine that keeps up.
TEST(PipelineTest, ATrackBehindTheClockSkipsAndDropsPicturesAndOneAheadKeepsAll) {
    struct Case {
        const char* what;
        double clock;  // NaN: no clock
        bool behind;
    };
    const Case cases[] = {
        {"no clock", NAN, false},
        {"pictures ahead of the clock", -100.0, false},
        {"pictures far behind the clock", 100.0, true},
    };
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    const int all = test::referenceFrameCount(mediaPath(kBFrameClip), AVMEDIA_TYPE_VIDEO, 2);
    for (const auto& c : cases) {
        for (Variant v : {Variant::async, Variant::sync}) {
            SCOPED_TRACE(std::string(c.what) + (v == Variant::async ? " async" : " sync"));
            Watchdog watchdog(c.what);
            TestDemuxer demuxer(mediaPath(kBFrameClip));
            auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
            ASSERT_NE(track, nullptr);
            auto delegate = std::make_shared<RecordingDelegate>();
            delegate->clock = c.clock;
            auto pipeline = makeTrack(v, track, test::optionsWithThreads(2));
            pipeline->setDelegate(delegate);
            pipeline->startDecoding();
            Consumer consumer(pipeline, delegate);
            while (auto packet = demuxer.next(track)) pipeline->enqueuePacket(packet);
            pipeline->setEndOfFile(true);
            ASSERT_TRUE(consumer.waitFinished()) << "track never reported finished";
            consumer.stop();
            const auto frames = consumer.frames();
            const int64_t dropped = pipeline->latePicturesDropped();
            if (c.behind) {
                EXPECT_NE(pipeline->skipFrames(), SkipFrames::none);
                EXPECT_GT(dropped, 0);
                EXPECT_LT(int(frames.size()) + dropped, all) << "the decoder skipped nothing";
                EXPECT_GE(frames.size(), 3u) << "a picture from every key frame";
            } else {
                EXPECT_EQ(pipeline->skipFrames(), SkipFrames::none);
                EXPECT_EQ(dropped, 0);
                EXPECT_EQ(int(frames.size()), all);
            }
            pipeline->shutdown();
        }
    }
}

// A seek starts the new run with everything decoded again, however far behind the last one was.
TEST(PipelineTest, SeekDecodesEveryPictureAgainAfterFallingBehind) {
    ZV_REQUIRE_MEDIA(mediaPath(kBFrameClip));
    Watchdog watchdog("seek after falling behind");
    ScriptedSetup s(AVMEDIA_TYPE_VIDEO, Variant::sync);
    int64_t next = 0;
    const Timebase tb = s.track->timebase();
    s.decoder->onPacket = [&] {
        auto frame = std::make_shared<VideoVTBFrame>(tb);
        frame->setPosition(next);
        frame->setDuration(tb.den / tb.num / 25);
        next += frame->duration();
        return DecodeResult{{frame}, nullptr};
    };
    s.delegate->clock = 100.0;
    s.pipeline->startDecoding();
    for (int i = 0; i < 40; ++i) s.pipeline->enqueuePacket(s.demuxer.next(s.track));
    EXPECT_EQ(s.decoder->skip.load(), SkipFrames::nonKey);
    EXPECT_GT(s.pipeline->latePicturesDropped(), 0);
    s.delegate->clock = NAN;  // a seek under way
    s.pipeline->seek(0.0);
    next = 0;
    s.pipeline->enqueuePacket(s.demuxer.next(s.track));
    EXPECT_EQ(s.decoder->skip.load(), SkipFrames::none);
    EXPECT_EQ(s.pipeline->skipFrames(), SkipFrames::none);
    EXPECT_EQ(s.pipeline->queuedFrameCount(), 1);
    s.pipeline->shutdown();
}

}  // namespace
}  // namespace zv

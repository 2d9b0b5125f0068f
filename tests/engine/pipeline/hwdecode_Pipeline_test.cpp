// The hardware decoder inside the track pipeline: the fallback to software after a key-frame
// failure, streams the hardware may not take, and this machine's real hardware backend.
#include <gtest/gtest.h>

#include <set>

#include "engine/decode/DecoderFactory.h"
#include "engine/decode/VideoHardwareDecode.h"
#include "engine/decode/hwdecode_FakeBackend.h"
#include "engine/model/LogLevel.h"
#include "engine/pipeline/AsyncPlayerItemTrack.h"
#include "engine/pipeline/PipelineTestSupport.h"
#include "platform/videodecode/HWContextDecoderBackend.h"

namespace zv::test {
namespace {

// What one playback leaves to check. The frames and the report are both taken before the track
// shuts down.
struct Run {
    std::vector<std::shared_ptr<MEFrame>> frames;
    FFPlayerItemTrack::DecoderReport report;
};

// Plays the video stream of `name` through a synchronous track whose decoders come from `maker`.
Run play(const std::string& name, std::shared_ptr<OrvOptions> options,
         FFPlayerItemTrack::DecoderMaker maker) {
    Watchdog watchdog("hardware pipeline " + name);
    TestDemuxer demuxer(mediaPath(name));
    auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
    // An empty maker picks the constructor without one, so the track falls back on its own
    // default. The test of the maker runs before the move, so moving it in the first branch is
    // fine.
    auto pipeline = maker ? std::make_shared<FFPlayerItemTrack>(track, options, std::move(maker))
                          : std::make_shared<FFPlayerItemTrack>(track, options);
    auto delegate = std::make_shared<RecordingDelegate>();
    // The delegate is in place before decoding starts and before the first packet goes in, so
    // nothing the track reports can come ahead of it.
    pipeline->setDelegate(delegate);
    pipeline->startDecoding();
    Consumer consumer(pipeline, delegate);
    while (auto p = demuxer.next(track)) pipeline->enqueuePacket(p);
    // Set only after the last packet. The wait below relies on it, since the track cannot
    // otherwise know that no more packets will come.
    pipeline->setEndOfFile(true);
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // Run. A failed wait is therefore recorded, and the callers still get the frames that came.
    EXPECT_TRUE(consumer.waitFinished());
    Run run{consumer.frames(), pipeline->decoderReport()};
    pipeline->shutdown();
    return run;
}

// The lambda holds the backend by shared pointer, so it lives as long as the maker does. Each
// decoder made through it uses the same backend, and the caller keeps its own pointer to read the
// counters after the run.
FFPlayerItemTrack::DecoderMaker makerOn(std::shared_ptr<FakeBackend> backend) {
    return
        [backend](const std::shared_ptr<TrackProtocol>& t, const std::shared_ptr<OrvOptions>& o) {
            return DecoderFactory::makeDecoderOn(t, o, backend);
        };
}

// A key-frame failure hands the stream to software for good, starting with that very packet.
TEST(HardwarePipeline, KeyFrameFailureSwitchesTheStreamToSoftwareForGood) {
    const std::string clip = "av_h264_aac.mp4";
    ZV_REQUIRE_MEDIA(mediaPath(clip));
    const int reference = referenceFrameCount(mediaPath(clip), AVMEDIA_TYPE_VIDEO);
    FakeBehaviour behaviour;
    // Key samples count from 0, so the very first one fails. The hardware delivers no picture
    // before the switch, and the counters below must stop at 1.
    behaviour.failOnKeySample = 0;
    auto backend = std::make_shared<FakeBackend>(behaviour);
    auto run = play(clip, optionsWithThreads(2), makerOn(backend));
    EXPECT_EQ(int(run.frames.size()), reference);
    // Calling front() on an empty vector is undefined, so the test stops here if there are no
    // frames.
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.front()->position(), 0) << "the failing key packet's own picture";
    EXPECT_EQ(backend->sessionsMade.load(), 1);
    EXPECT_EQ(backend->keySamples.load(), 1) << "the hardware is never tried again";
    EXPECT_FALSE(run.report.hardware);
    EXPECT_EQ(run.report.reason, "the hardware decoder failed on a key frame");
}

// The hardware cannot rebuild its session after a seek: the stream goes on in software at once,
// every picture of the pass after the seek there, rather than nothing until another seek.
TEST(HardwarePipeline, SessionLostAtASeekGoesOnInSoftwareAtOnce) {
    const std::string clip = "av_h264_aac.mp4";
    ZV_REQUIRE_MEDIA(mediaPath(clip));
    const int reference = referenceFrameCount(mediaPath(clip), AVMEDIA_TYPE_VIDEO);
    FakeBehaviour behaviour;
    behaviour.refuseSessionsFrom = 1;  // the session made at open is the only one
    auto backend = std::make_shared<FakeBackend>(behaviour);
    Watchdog watchdog("session lost at a seek");
    TestDemuxer demuxer(mediaPath(clip));
    auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
    const auto packets = demuxer.all(track);
    auto pipeline =
        std::make_shared<FFPlayerItemTrack>(track, optionsWithThreads(2), makerOn(backend));
    auto delegate = std::make_shared<RecordingDelegate>();
    pipeline->setDelegate(delegate);
    pipeline->startDecoding();
    Consumer consumer(pipeline, delegate);
    for (const auto& p : packets) pipeline->enqueuePacket(p);
    pipeline->setEndOfFile(true);
    ASSERT_TRUE(consumer.waitFinished());
    EXPECT_EQ(int(consumer.frames().size()), reference);
    EXPECT_TRUE(pipeline->decoderReport().hardware);

    // Back to the start: everything of the queue has been taken, so what comes now is this pass.
    // A finished track is reported at every look into its empty queue: this pass has ended with
    // the first report made after its input ended.
    pipeline->seek(0);
    consumer.clear();
    for (const auto& p : packets) pipeline->enqueuePacket(p);
    pipeline->setEndOfFile(true);
    ASSERT_TRUE(consumer.waitFinished(delegate->finishes.load() + 1));
    const auto frames = consumer.frames();
    EXPECT_EQ(int(frames.size()), reference) << "every picture after the seek";
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()->position(), 0);
    const auto report = pipeline->decoderReport();
    EXPECT_FALSE(report.hardware);
    EXPECT_EQ(report.reason, "the hardware decoder could not rebuild its session: fake refuses");
    EXPECT_EQ(backend->createCalls.load(), 2) << "the hardware is not tried again";
    EXPECT_EQ(delegate->failures.load(), 0);
    pipeline->shutdown();
}

// The hardware fails on a non-key frame and cannot rebuild its session: software takes the next
// packet, and every picture from the next key frame on is there.
TEST(HardwarePipeline, SessionLostAfterANonKeyFailureGoesOnInSoftwareAtOnce) {
    const std::string clip = "av_h264_aac.mp4";
    ZV_REQUIRE_MEDIA(mediaPath(clip));
    FakeBehaviour behaviour;
    behaviour.refuseSessionsFrom = 1;
    behaviour.failOnNonKeySample = 30;  // in the second GOP
    auto backend = std::make_shared<FakeBackend>(behaviour);
    auto run = play(clip, optionsWithThreads(2), makerOn(backend));
    // The key frame that follows the failing packet (in decoding order).
    TestDemuxer demuxer(mediaPath(clip));
    auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
    int64_t nextKey = -1;
    int nonKey = 0;
    bool failed = false;
    std::vector<int64_t> after;
    for (const auto& p : demuxer.all(track)) {
        const AVPacket* core = p->corePacket();
        const bool key = core->flags & AV_PKT_FLAG_KEY;
        if (!key && nonKey++ == behaviour.failOnNonKeySample) failed = true;
        if (failed && key && nextKey < 0) nextKey = core->pts;
        if (nextKey >= 0) after.push_back(core->pts);
    }
    ASSERT_GE(nextKey, 0);
    std::set<int64_t> got;
    for (const auto& f : run.frames) got.insert(f->position());
    std::vector<int64_t> missing;
    for (int64_t pts : after)
        if (!got.count(pts)) missing.push_back(pts);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of the " << after.size()
                                 << " pictures from the key frame at " << nextKey << " on";
    EXPECT_FALSE(run.report.hardware);
    EXPECT_EQ(run.report.reason,
              "the hardware decoder could not rebuild its session: fake refuses");
    EXPECT_EQ(backend->createCalls.load(), 2);
}

TEST(HardwarePipeline, StreamsTheHardwareMayNotTakeDecodeInSoftware) {
    // h264Switch goes into the options and platformHevc into the fake backend. The reason must
    // match the report word for word.
    struct Case {
        const char* what;
        const char* clip;
        bool h264Switch;
        bool platformHevc;
        const char* reason;
    };
    // Each row has a single obstacle, so its reason can come from one cause only. The HEVC row,
    // for example, leaves the H.264 switch on, and the FFV1 row allows both codecs.
    const Case cases[] = {
        {"H.264 switched off", "av_h264_aac.mp4", false, true, "hardware decoding of H.264 is off"},
        {"HEVC without platform support", "hevc.mp4", true, false, "no hardware HEVC decoder"},
        {"not H.264 or HEVC", "odd_641x361_ffv1.mkv", true, true, "codec has no hardware decoder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZV_REQUIRE_MEDIA(mediaPath(c.clip));
        FakeBehaviour behaviour;
        behaviour.supportsHEVC = c.platformHevc;
        // A new backend for each case starts its counters at zero.
        auto backend = std::make_shared<FakeBackend>(behaviour);
        auto options = optionsWithThreads(2);
        options->hardwareDecodeH264 = c.h264Switch;
        auto run = play(c.clip, options, makerOn(backend));
        EXPECT_EQ(int(run.frames.size()),
                  referenceFrameCount(mediaPath(c.clip), AVMEDIA_TYPE_VIDEO));
        // These streams are turned down before the backend is asked to create anything, unlike a
        // key-frame failure, which comes after a session has been made.
        EXPECT_EQ(backend->createCalls.load(), 0);
        EXPECT_FALSE(run.report.hardware);
        EXPECT_EQ(run.report.reason, c.reason);
    }
}

TEST(HardwarePipeline, HardwareDecodesTheWholeStreamWhenItWorks) {
    for (const char* clip : {"av_h264_aac.mp4", "hevc.mp4"}) {
        SCOPED_TRACE(clip);
        ZV_REQUIRE_MEDIA(mediaPath(clip));
        auto backend = std::make_shared<FakeBackend>();
        auto run = play(clip, optionsWithThreads(2), makerOn(backend));
        EXPECT_EQ(int(run.frames.size()), referenceFrameCount(mediaPath(clip), AVMEDIA_TYPE_VIDEO));
        EXPECT_TRUE(run.report.hardware);
        // A reason is given only when software decodes, so it stays empty here.
        EXPECT_TRUE(run.report.reason.empty());
    }
}

// This machine's own backend, through the default decoder factory: without a hardware device the
// attempt fails cleanly and the stream decodes in software, every frame of it.
TEST(HardwarePipeline, RealBackendEndsInSoftwareWithoutADevice) {
    const std::string clip = "av_h264_aac.mp4";
    ZV_REQUIRE_MEDIA(mediaPath(clip));
    installFFmpegLogCallback();  // the probe of absent devices stays quiet, as in the player
    // Follows FFmpeg's convention that a negative result is an error. One device that opens is
    // enough, and an empty list of attempts leaves this false.
    bool anyDevice = false;
    for (const auto& a : platform::HWContextDecoderBackend().deviceAttempts())
        anyDevice = anyDevice || a.result >= 0;
    // The steps of play() are written out here because play() builds only the synchronous track,
    // while this test runs both kinds through the base pointer.
    for (bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous);
        Watchdog watchdog("real backend");
        TestDemuxer demuxer(mediaPath(clip));
        auto track = demuxer.track(AVMEDIA_TYPE_VIDEO);
        auto options = optionsWithThreads(2);
        std::shared_ptr<FFPlayerItemTrack> pipeline;
        if (asynchronous)
            pipeline = std::make_shared<AsyncPlayerItemTrack>(track, options);
        else
            pipeline = std::make_shared<FFPlayerItemTrack>(track, options);
        auto delegate = std::make_shared<RecordingDelegate>();
        pipeline->setDelegate(delegate);
        pipeline->startDecoding();
        Consumer consumer(pipeline, delegate);
        while (auto p = demuxer.next(track)) pipeline->enqueuePacket(p);
        pipeline->setEndOfFile(true);
        ASSERT_TRUE(consumer.waitFinished());
        EXPECT_EQ(int(consumer.frames().size()),
                  referenceFrameCount(mediaPath(clip), AVMEDIA_TYPE_VIDEO));
        const auto report = pipeline->decoderReport();
        // With a device present the outcome depends on the machine and its driver, so only the
        // frame count above is demanded. Without one, both the fallback and its reason are
        // certain.
        if (!anyDevice) {
            EXPECT_FALSE(report.hardware);
            EXPECT_EQ(report.reason, "no hardware video device");
        }
        pipeline->shutdown();
    }
}

}  // namespace
}  // namespace zv::test

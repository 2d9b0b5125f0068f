/*
 * Pins down the playback options: their defaults, how they turn into headers and FFmpeg
 * dictionaries, and the decisions they make while playing. Buffer decisions take a list of track
 * capacities plus a first-start and a seek flag, and return a snapshot or nothing when throttled.
 * Bit rate decisions take a state record and return a pair of old and new rate, or nothing. The
 * application's subclass is tested against the plain engine options where the two differ. Class
 * defaults are shared by the process, so the test that changes one resets it.
 */
#include "engine/model/OrvOptions.h"

#include <gtest/gtest.h>

#include <thread>

extern "C" {
#include <libavutil/dict.h>
}

#include "engine/model/MeOptions.h"
#include "platform/dispatch/Clock.h"

namespace zv {
namespace {

// A track whose buffer figures a test sets directly. The defaults describe audio at 25 fps with a
// 16-frame queue, so a test assigns only the values that matter to it.
struct FakeCapacity : CapacityProtocol {
    float fps_ = 25;
    int packets = 0, frames = 0, maxFrames = 16;
    bool eof = false;
    MediaType type = MediaType::audio;
    float fps() const override { return fps_; }
    int queuedPacketCount() const override { return packets; }
    int queuedFrameCount() const override { return frames; }
    int frameMaxCount() const override { return maxFrames; }
    bool isEndOfFile() const override { return eof; }
    MediaType mediaType() const override { return type; }
};

TEST(OrvOptions, NewInstanceDefaults) {
    OrvOptions o;
    EXPECT_EQ(o.formatContextOptions.size(), 6u);
    EXPECT_EQ(std::any_cast<std::string>(o.formatContextOptions.at("user_agent")), "orvplayer");
    // The cast throws if the stored type differs, so the type is pinned along with the value.
    // FFmpeg reads rw_timeout in microseconds, which makes this 30 s.
    EXPECT_EQ(std::any_cast<int64_t>(o.formatContextOptions.at("rw_timeout")), 30000000);
    EXPECT_EQ(o.decoderOptions.size(), 2u);
    EXPECT_TRUE(o.videoAdaptable);
    EXPECT_FALSE(o.cache || o.videoDisable || o.audioDisable || o.syncDecodeAudio ||
                 o.syncDecodeVideo);
    EXPECT_EQ(o.preferredForwardBufferDuration.wrappedValue(), 3.0);
    EXPECT_EQ(o.maxBufferDuration.load(), 30.0);
}

TEST(OrvOptions, ClassDefaultAffectsOnlyLaterInstances) {
    OrvOptions before;
    // Defaults are copied into an instance when it is constructed: `before` keeps false, and
    // `after` keeps true even once the default is reset. The reset has to stay, or later tests
    // would construct looping options.
    OrvOptions::classDefaults().isLoopPlay = true;
    OrvOptions after;
    OrvOptions::classDefaults().isLoopPlay = false;
    EXPECT_FALSE(before.isLoopPlay.load());
    EXPECT_TRUE(after.isLoopPlay.load());
}

TEST(OrvOptions, CookieHeader) {
    OrvOptions o;
    o.setCookies({{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(std::any_cast<std::string>(o.formatContextOptions.at("headers")),
              "Cookie: a=1; b=2\r\n");
    // A second call replaces the header instead of adding to it, and the avOptions entry is
    // present even for an empty list.
    o.setCookies({});
    EXPECT_EQ(std::any_cast<std::string>(o.formatContextOptions.at("headers")), "Cookie\r\n");
    EXPECT_TRUE(o.avOptions.count(OrvOptions::kHTTPCookiesKey));
}

TEST(OrvOptions, CookieCannotInjectHeaderLine) {
    OrvOptions o;
    // Carriage returns and line feeds are removed from names and values while the rest of the text
    // stays, so the only line feed left is the one ending the header.
    o.setCookies({{"a\r\nX-Evil", "1\r\nHost: evil"}});
    auto header = std::any_cast<std::string>(o.formatContextOptions.at("headers"));
    EXPECT_EQ(header, "Cookie: aX-Evil=1Host: evil\r\n");
    EXPECT_EQ(header.find('\n'), header.size() - 1);
}

TEST(OrvOptions, OptionMapBecomesDictionaryEntries) {
    // Both integer types and strings become text entries; the double has no conversion and is left
    // out, so four options give three entries. The caller owns the dictionary and must free it.
    OptionMap m{{"i", int64_t(5)}, {"j", 7}, {"s", std::string("x")}, {"skip", 1.5}};
    AVDictionary* d = makeAVDictionary(m);
    EXPECT_EQ(av_dict_count(d), 3);
    EXPECT_STREQ(av_dict_get(d, "i", nullptr, 0)->value, "5");
    EXPECT_STREQ(av_dict_get(d, "j", nullptr, 0)->value, "7");
    EXPECT_STREQ(av_dict_get(d, "s", nullptr, 0)->value, "x");
    av_dict_free(&d);
}

TEST(OrvOptions, ThrottleSuppressesSnapshotsUnlessFirstOrSeek) {
    OrvOptions o;
    std::vector<const CapacityProtocol*> none;
    // The first snapshot starts the throttle interval inside `o`. An ordinary request right after
    // it gets nothing, while the seek flag gets through regardless.
    ASSERT_TRUE(o.loadingState(none, true, false).has_value());
    EXPECT_FALSE(o.loadingState(none, false, false).has_value());
    EXPECT_TRUE(o.loadingState(none, false, true).has_value());
}

TEST(OrvOptions, EmptySnapshot) {
    OrvOptions o;
    // With no tracks there is nothing to wait for, so the snapshot counts as both finished and
    // playable.
    auto s = o.loadingState({}, true, false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->loadedTime, 0);
    EXPECT_EQ(s->progress, 0);
    EXPECT_EQ(s->packetCount, 0);
    EXPECT_TRUE(s->isEndOfFile);
    EXPECT_TRUE(s->isPlayable);
}

TEST(OrvOptions, Readiness) {
    struct Case {
        const char* name;
        MediaType type;
        int packets, frames, maxFrames;
        bool eof, isFirst, isSeek;
        bool expected;
    };
    // At first start, audio needs only half its frame queue: 8 of 16 passes without packets, 7
    // fails despite 100 packets. Video needs the 3 s forward buffer, 3.0 * 25 = 75 packets and
    // frames together: 70 + 4 fails, 71 + 4 passes. After a seek, audio also needs one second of
    // packets, 25 at 25 fps. A finished track is playable even when empty.
    const Case cases[] = {
        {"audio half full at first start", MediaType::audio, 0, 8, 16, false, true, false, true},
        {"audio below half at first start", MediaType::audio, 100, 7, 16, false, true, false,
         false},
        {"finished, no packets, empty queue", MediaType::video, 0, 0, 8, true, false, true, true},
        {"video at first start needs forward buffer", MediaType::video, 70, 4, 8, false, true,
         false, false},
        {"video with 75 queued at first start", MediaType::video, 71, 4, 8, false, true, false,
         true},
        {"audio after seek needs fps packets", MediaType::audio, 24, 8, 16, false, false, true,
         false},
        {"audio after seek with fps packets", MediaType::audio, 25, 8, 16, false, false, true,
         true},
    };
    for (const auto& c : cases) {
        OrvOptions o;
        FakeCapacity cap;
        cap.type = c.type;
        cap.packets = c.packets;
        cap.frames = c.frames;
        cap.maxFrames = c.maxFrames;
        cap.eof = c.eof;
        // Each case sets the first-start or the seek flag, so throttling can't withhold the
        // snapshot.
        auto s = o.loadingState({&cap}, c.isFirst, c.isSeek);
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->isPlayable, c.expected) << c.name;
    }
}

TEST(OrvOptions, SnapshotTakesTheLeastOverTracks) {
    OrvOptions o;
    FakeCapacity a, v;
    a.packets = 50, a.frames = 10;                                             // 60 / 25 = 2.4 s
    v.type = MediaType::video, v.packets = 20, v.frames = 5, v.maxFrames = 8;  // 1.0 s
    auto s = o.loadingState({&a, &v}, true, false);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->loadedTime, 1.0);
    // One second loaded out of the preferred 3.0 s is 33.3 percent.
    EXPECT_DOUBLE_EQ(s->progress, 100.0 / 3.0);
    EXPECT_EQ(s->packetCount, 20);
    EXPECT_EQ(s->frameCount, 5);
    EXPECT_FALSE(s->isEndOfFile);
}

TEST(OrvOptions, AdaptBitRate) {
    OrvOptions o;
    VideoAdaptationState st;
    st.bitRates = {1, 2, 3};
    st.fps = 25;
    // The current rate 2 was chosen 20 s ago, long enough for another switch. Times are set
    // relative to the media clock because the decision compares them with now.
    st.bitRateStates = {{2, platform::mediaClockSeconds() - 20}};
    st.loadedCount = 400;
    st.isPlayable = true;
    // 400 loaded at 25 fps are 16 s of video, enough to move up from 2 to 3.
    EXPECT_EQ(o.adaptBitRate(st), (std::pair<int64_t, int64_t>{2, 3}));
    st.loadedCount = 10, st.isPlayable = false;
    // Only 0.4 s is loaded and playback has stalled, so the rate drops to 1. The previous answer
    // did not restart the waiting time; only bitRateStates tells when the last switch was.
    EXPECT_EQ(o.adaptBitRate(st), (std::pair<int64_t, int64_t>{2, 1}));
    st.isPlayable = true;  // starving but playable: no switch
    EXPECT_FALSE(o.adaptBitRate(st));
    st.bitRateStates = {{2, platform::mediaClockSeconds() - 5}};  // too soon
    st.loadedCount = 400;
    EXPECT_FALSE(o.adaptBitRate(st));
    // Here 40 s are loaded and the last switch is 100 s old, so only the lack of a second rate
    // prevents a switch.
    VideoAdaptationState single;
    single.bitRates = {5};
    single.fps = 25;
    single.bitRateStates = {{5, platform::mediaClockSeconds() - 100}};
    single.loadedCount = 1000;
    single.isPlayable = true;
    EXPECT_FALSE(o.adaptBitRate(single));
}

// The application decodes with one thread per core, where the engine's own options leave the
// choice to the decoder library ("auto", a core more).
TEST(MeOptions, DecodesWithAThreadPerCore) {
    const unsigned cores = std::thread::hardware_concurrency();
    // The standard lets hardware_concurrency return 0 when it can't tell, which leaves no number
    // to compare with.
    if (cores == 0) GTEST_SKIP() << "the core count is unknown here";
    MeOptions application;
    AVDictionary* dict = makeAVDictionary(application.decoderOptions);
    const AVDictionaryEntry* threads = av_dict_get(dict, "threads", nullptr, 0);
    ASSERT_NE(threads, nullptr);
    // The count is capped at 16: 8 cores give "8", 24 give "16". The text belongs to the
    // dictionary, so it must be read before the free below.
    EXPECT_EQ(std::string(threads->value), std::to_string(std::min(cores, 16u)));
    av_dict_free(&dict);
    OrvOptions engine;
    dict = makeAVDictionary(engine.decoderOptions);
    threads = av_dict_get(dict, "threads", nullptr, 0);
    ASSERT_NE(threads, nullptr);
    EXPECT_STREQ(threads->value, "auto");
    av_dict_free(&dict);
}

TEST(MeOptions, DisplayAspectRatio) {
    MeOptions o;
    using R = std::optional<std::pair<double, double>>;
    struct Case {
        double w, h, vspacing;
        R expected;
    };
    // Nearly square pictures are widened by their pixel ratio: 1.0 becomes 5:4, 1.25 becomes 4:3,
    // and both 1.33 and 1.5 become 16:9. At 1.78 the picture is left as it is, and a vertical
    // spacing of 0 gives no ratio.
    const Case cases[] = {
        {1000, 1000, 1, std::pair{5.0, 4.0}},  {1280, 1024, 1, std::pair{4.0, 3.0}},
        {1440, 1080, 1, std::pair{16.0, 9.0}}, {720, 480, 1, std::pair{16.0, 9.0}},
        {1920, 1080, 1, std::nullopt},         {640, 480, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(o.displayAspectRatio({c.w, c.h}, {1, c.vspacing}), c.expected)
            << c.w << "x" << c.h;
    // The engine's own options give no ratio for the same square picture, so the correction comes
    // from the application's subclass.
    EXPECT_FALSE(OrvOptions().displayAspectRatio({1000, 1000}, {1, 1}));
}

TEST(MeOptions, AudioTrackInAPreferredLanguageElseNone) {
    MeOptions o;
    using Tracks = std::vector<std::pair<int64_t, std::optional<std::string>>>;
    const Tracks film{{0, "eng"}, {0, std::nullopt}, {0, "Deutsch"}, {0, "ger"}};
    // Without preferred languages the demuxer's choice (the default-marked stream) stands.
    EXPECT_EQ(o.wantedAudioTrack(film), std::nullopt);
    // The system's language as codes and names: the first track that says one of them.
    o.preferredAudioLanguages = {"de", "ger", "deu", "deutsch"};
    // Case is ignored, so "Deutsch" matches, and the track without a language is passed over.
    // Track order decides, not preference order: index 2 wins although "ger" at index 3 stands
    // earlier in the preferred list.
    EXPECT_EQ(o.wantedAudioTrack(film), 2u);
    o.preferredAudioLanguages = {"fr", "fre", "fra"};
    EXPECT_EQ(o.wantedAudioTrack(film), std::nullopt);
    EXPECT_EQ(o.wantedAudioTrack(Tracks{}), std::nullopt);
}

TEST(OrvObservable, ObserverSeesEveryAssignment) {
    OrvObservable<int> v(7);
    std::vector<std::pair<int, int>> calls;
    v.setObserver([&](int o, int n) { calls.emplace_back(o, n); });
    v = 7;
    v = 9;
    // The first call comes from setObserver itself, which reports the current value as both old
    // and new. Assigning an equal value still notifies, so observers must cope with calls that
    // change nothing.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{7, 7}, {7, 7}, {7, 9}}));
}

}  // namespace
}  // namespace zv

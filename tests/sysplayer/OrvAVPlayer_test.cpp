// What is particular to the GStreamer player: its buffering rule, the content-mode gravities, the
// track description from GStreamer's names, failures without an error, seeks and rates at the
// edges, the background, and its place as the layer's first player type with the fallback.
#include "sysplayer/OrvAVPlayer.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "platform/image/FourCC.h"
#include "player/OrvMEPlayer.h"
#include "player/OrvPlayerLayer.h"
#include "player/PlayerTestSupport.h"
#include "support/Media.h"
#include "sysplayer/AVMediaPlayerTrack.h"
#include "sysplayer/SystemPlayerChoice.h"

namespace zv {
namespace {

using test::mediaPath;
using test::pumpUntil;

// Keeps what the player reports so that a test can pump the event loop and poll plain counters.
// The tests here pass a lambda over these fields to pumpUntil instead of reacting inside a
// callback.
class Recorder : public MediaPlayerDelegate {
  public:
    void playerPrepared(MediaPlayerProtocol&) override { ++prepared; }
    void playerStateChanged(MediaPlayerProtocol&) override { ++stateChanges; }
    void playerBufferingChanged(MediaPlayerProtocol&, int progress) override {
        progresses.push_back(progress);
    }
    void playerLooped(MediaPlayerProtocol&, int) override {}
    // The count and the error are stored before the hook runs, because the hook may drop the last
    // reference to the player making this call. Nothing after the hook touches the player or its
    // reference argument.
    void playerFinished(MediaPlayerProtocol&, ErrorPtr error) override {
        ++finished;
        lastError = error;
        if (onFinished) onFinished();
    }
    int prepared = 0, finished = 0, stateChanges = 0;
    ErrorPtr lastError;
    std::vector<int> progresses;
    std::function<void()> onFinished;
};

// The recorder belongs to the fixture, so it outlives the player a test body holds as a local.
// TearDown then runs the event loop for 50 ms so that work the player's destruction left queued is
// done before the next test.
class AVPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override { test::guiApp(); }
    void TearDown() override { test::pumpFor(50); }
    // Returns a player that has reported itself prepared and has enough loaded to play; no play
    // call is made here. The waits use EXPECT because ASSERT cannot return from a function with a
    // result, so after a timeout the test still gets the player and goes on with a failure already
    // recorded.
    std::shared_ptr<OrvAVPlayer> openReady(const std::string& path) {
        auto player = OrvAVPlayer::make(path, std::make_shared<OrvOptions>());
        player->setDelegate(recorder);
        player->prepare();
        EXPECT_TRUE(pumpUntil([&] { return recorder->prepared == 1; }));
        EXPECT_TRUE(pumpUntil([&] { return player->loadState() == MediaLoadState::playable; }));
        return player;
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Progress is the loaded share of the preferred time in percent, cut down rather than rounded and
// held within 0 to 100. So 2.999 of 3 s is 99.97 % and gives 99: 100 has to mean that the wanted
// time is really there. 0.5 of 3 s would be 16, but reaching the end of the clip makes it 100.
TEST(AVPlayerRules, BufferingProgressFromTheLoadedTimeAhead) {
    struct Case {
        double loaded, preferred;
        bool reachesEnd;
        int progress;
    } cases[] = {
        {4, 10, false, 40},    // 4 s of the wanted 10 s
        {12, 10, false, 100},  // more than wanted is full
        {4, 0, false, 100},    // no preference: anything loaded is enough
        {0.5, 3, true, 100},   // the rest of a short clip is all there is
        {2.999, 3, false, 99}, {-1, 3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loaded << " of " << c.preferred);
        EXPECT_EQ(OrvAVPlayer::bufferingProgressFor(c.loaded, c.preferred, c.reachesEnd),
                  c.progress);
    }
}

// Two modes may share a gravity, as center and scaleAspectFit do; a mode with no counterpart gives
// nullopt rather than a nearest guess.
TEST(AVPlayerRules, ContentModesMapToGravities) {
    using G = OrvAVPlayerView::VideoGravity;
    struct Case {
        ContentMode mode;
        std::optional<G> gravity;
    } cases[] = {
        {ContentMode::scaleToFill, G::resize},  {ContentMode::scaleAspectFit, G::resizeAspect},
        {ContentMode::center, G::resizeAspect}, {ContentMode::scaleAspectFill, G::resizeAspectFill},
        {ContentMode::topLeft, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(OrvAVPlayerView::gravityFor(c.mode), c.gravity);
}

// Different spellings of one codec must give the same code, and an unknown name gives 0. The blank
// in "aac " belongs to the code, which is four characters long.
TEST(AVPlayerRules, CodecNamesGiveFourCharacterCodes) {
    struct Case {
        const char* tag;
        uint32_t code;
    } cases[] = {
        {"H.264 / AVC", platform::fourCC("avc1")},
        {"H264", platform::fourCC("avc1")},
        {"H.265 / HEVC", platform::fourCC("hvc1")},
        {"MPEG-4 AAC", platform::fourCC("aac ")},
        {"MPEG-1 Layer 3 (MP3)", platform::fourCC(".mp3")},
        {"Opus", platform::fourCC("opus")},
        {"Some Codec", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AVMediaPlayerTrack::codecTypeFromTag(c.tag), c.code);
}

TEST(AVPlayerRules, TrackFromCapsAndTags) {
    // Caps and tag lists need GStreamer initialised, and this test has no fixture or player that
    // would do it first. Repeated calls do no harm.
    gst_init(nullptr, nullptr);
    GstCaps* caps = gst_caps_from_string(
        "video/x-raw,format=P010_10LE,width=320,height=240,framerate=30000/1001,"
        "colorimetry=bt2100-pq");
    GstTagList* tags =
        gst_tag_list_new(GST_TAG_VIDEO_CODEC, "H.265 / HEVC", GST_TAG_LANGUAGE_CODE, "de", nullptr);
    auto track = AVMediaPlayerTrack::fromDescription({}, MediaType::video, 0, caps, tags);
    EXPECT_EQ(track->naturalSize(), std::make_pair(320.0, 240.0));
    // The caps carry the rate as a fraction: 30000/1001 is 29.97.
    EXPECT_NEAR(track->nominalFrameRate(), 29.97, 0.01);
    EXPECT_EQ(track->bitDepth(), 10);
    EXPECT_EQ(track->codecType(), platform::fourCC("hvc1"));
    // With no title in the tags the name comes from the language, and the two-letter "de" turns
    // into the three-letter "ger".
    EXPECT_EQ(track->name(), "ger");
    // The single colorimetry entry bt2100-pq supplies all three of primaries, transfer function
    // and matrix.
    EXPECT_EQ(track->colorPrimaries(), std::optional<std::string>("ITU-R 2020"));
    EXPECT_EQ(track->transferFunction(), std::optional<std::string>("SMPTE ST 2084 PQ"));
    EXPECT_EQ(track->yCbCrMatrix(), std::optional<std::string>("ITU-R 2020"));
    EXPECT_FALSE(track->isEnabled());  // no pipeline behind it
    gst_caps_unref(caps);
    gst_tag_list_unref(tags);

    // Without caps or tags: the defaults of a track nothing is known about.
    auto bare = AVMediaPlayerTrack::fromDescription({}, MediaType::video, 0, nullptr, nullptr);
    EXPECT_EQ(bare->nominalFrameRate(), 24);
    EXPECT_EQ(bare->bitDepth(), 8);
    EXPECT_EQ(bare->codecType(), 0u);
    EXPECT_EQ(bare->name(), "");
    EXPECT_FALSE(bare->language());
}

TEST(AVPlayerRules, FailureWithoutAnErrorGetsOne) {
    auto error = OrvAVPlayer::failureWithoutError(-2, "playback failed");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "AVMoviePlayer");
    EXPECT_EQ(error->code(), -2);
    EXPECT_EQ(error->description(), "playback failed");
}

TEST_F(AVPlayerTest, PendingSeekIsTheCurrentTimeAndRateWaitsForPlay) {
    auto player = openReady(mediaPath("av_h264_aac.mp4"));
    player->pause();
    // Empty until the completion runs, which tells "not called yet" apart from "called with
    // false".
    std::optional<bool> done;
    player->seek(2.5, [&](bool finished) { done = finished; });
    // Read before the event loop runs again, so the target has to be reported at once, while the
    // seek is still pending. The buffering progress likewise falls to 0 within the seek call
    // itself.
    EXPECT_EQ(player->currentPlaybackTime(), 2.5);
    EXPECT_EQ(recorder->progresses.back(), 0);
    ASSERT_TRUE(pumpUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(*done);

    // Paused: the rate is only stored; play applies it.
    player->setPlaybackRate(2.0f);
    EXPECT_EQ(player->playbackRate(), 2.0f);
    EXPECT_EQ(player->playerView()->player()->appliedRate(), 1.0);
    player->seek(0, nullptr);
    // Waits for the paused state after the seek to the start, so that play is what applies the
    // stored rate.
    ASSERT_TRUE(pumpUntil([&] { return player->playbackState() == MediaPlaybackState::paused; }));
    player->play();
    EXPECT_EQ(player->playerView()->player()->appliedRate(), 2.0);
    ASSERT_TRUE(pumpUntil([&] { return recorder->finished == 1; }));
    EXPECT_FALSE(recorder->lastError);
}

TEST_F(AVPlayerTest, VolumeMuteAndBackground) {
    auto player = openReady(mediaPath("av_h264_aac.mp4"));
    player->setPlaybackVolume(0.25f);
    player->setMuted(true);
    gdouble volume = 0;
    gboolean muted = FALSE;
    // Asks playbin itself, since the player's own getters could return stored values that never
    // reached the pipeline.
    g_object_get(player->playerView()->player()->playbin(), "volume", &volume, "mute", &muted,
                 nullptr);
    EXPECT_DOUBLE_EQ(volume, 0.25);
    EXPECT_TRUE(muted);
    EXPECT_TRUE(player->isMuted());

    // In the background the view gets no pictures; back in front it does again.
    auto* view = player->playerView();
    view->resize(160, 120);
    view->show();
    player->enterBackground();
    player->play();
    // The clock passing 0.3 s proves that playback really runs in the background; otherwise an
    // unchanged picture count would mean nothing.
    ASSERT_TRUE(pumpUntil([&] { return player->currentPlaybackTime() > 0.3; }));
    // Compared with a count taken here rather than with zero, as a picture may have been shown
    // before the switch.
    const auto shown = view->framesShown();
    test::pumpFor(200);
    EXPECT_EQ(view->framesShown(), shown);
    player->enterForeground();
    // At least three new pictures are needed, so a single redraw does not pass for resumed
    // playback.
    ASSERT_TRUE(pumpUntil([&] { return view->framesShown() > shown + 2; }, 3000));
}

TEST_F(AVPlayerTest, HostMayDropThePlayerInsideItsFailureReport) {
    auto player = OrvAVPlayer::make("/nonexistent/movie.mp4", std::make_shared<OrvOptions>());
    player->setDelegate(recorder);
    // The lambda resets the test's own reference while the player is still inside its report, so
    // the player has to survive until that call returns.
    recorder->onFinished = [&] { player.reset(); };  // as the layer does when it falls back
    player->prepare();
    ASSERT_TRUE(pumpUntil([&] { return recorder->finished == 1; }));
    EXPECT_FALSE(player);
    // Gives a second report time to arrive; the failure must be told once only.
    test::pumpFor(200);
    EXPECT_EQ(recorder->finished, 1);
}

class LayerDefaultsTest : public ::testing::Test {
  protected:
    // Both player types are registered before the layer exists, so that it can create either one
    // by its name.
    void SetUp() override {
        test::guiApp();
        OrvMEPlayer::registerPlayerType();
        OrvAVPlayer::registerPlayerType();
        layer = std::make_unique<OrvPlayerLayer>();
        layer->resize(320, 240);
        layer->show();
        layer->setDelegate(layerRecorder);
    }
    // The layer goes first, while its recorder still exists. The player types are static settings
    // shared by all tests in the process, so a test that changes them must not leave its choice to
    // the next.
    void TearDown() override {
        layer.reset();
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
        OrvPlayerManager::setSecondPlayerType(std::nullopt);
        test::pumpFor(50);
    }
    std::shared_ptr<OrvOptions> autoPlay() {
        auto o = std::make_shared<OrvOptions>();
        o->isAutoPlay = true;
        return o;
    }
    std::unique_ptr<OrvPlayerLayer> layer;
    std::shared_ptr<test::LayerRecorder> layerRecorder = std::make_shared<test::LayerRecorder>();
};

TEST_F(LayerDefaultsTest, DefaultFirstTypePlaysThroughGStreamer) {
    layer->set(mediaPath("av_short_1s.mp4"), autoPlay());
    ASSERT_TRUE(layer->player());
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvAVPlayer>(layer->player()));
    ASSERT_TRUE(pumpUntil([&] { return layer->state() == OrvPlayerState::playedToTheEnd; }));
    ASSERT_EQ(layerRecorder->finished.size(), 1u);
    // A null error marks a normal end.
    EXPECT_FALSE(layerRecorder->finished[0]);
}

TEST_F(LayerDefaultsTest, AudioOnlyEndsInErrorWithoutSecondTypeAndFallsBackWithIt) {
    layer->set(mediaPath("music.mp3"), autoPlay());
    ASSERT_TRUE(pumpUntil([&] { return layer->state() == OrvPlayerState::error; }));
    ASSERT_EQ(layerRecorder->finished.size(), 1u);
    ASSERT_TRUE(layerRecorder->finished[0]);
    EXPECT_EQ(layerRecorder->finished[0]->code(),
              int64_t(OrvPlayerErrorCode::videoTracksUnplayable));

    // What the viewer's --player=system sets: our engine takes over what GStreamer refuses.
    ASSERT_TRUE(selectPlayerTypes("system"));
    // A refused name must leave the earlier choice in force, as the fallback below still depends
    // on it.
    EXPECT_FALSE(selectPlayerTypes("other"));
    layer->set(mediaPath("music.mp3"), autoPlay());
    // The fallback shows as the layer swapping its player for one of the other type.
    ASSERT_TRUE(pumpUntil(
        [&] { return std::dynamic_pointer_cast<OrvMEPlayer>(layer->player()) != nullptr; }));
    ASSERT_TRUE(pumpUntil([&] { return layer->state() == OrvPlayerState::playedToTheEnd; }));
    // One report from the first opening and one from the second: the GStreamer failure that set
    // off the fallback is not passed on to the layer's delegate, or there would be three.
    EXPECT_EQ(layerRecorder->finished.size(), 2u);
}

}  // namespace
}  // namespace zv

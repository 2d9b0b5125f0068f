// The real player on generated clips, alone and inside a player layer: auto-play to the end,
// deferred seek, loops, playlists, failures and the fallback to the second player type.
#include "player/OrvMEPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/source/MEPlayerItem.h"
#include "platform/dispatch/NotificationCenter.h"
#include "player/OrvPlayerLayer.h"
#include "player/PlayerTestSupport.h"
#include "support/Media.h"
#include "support/StillFrameCode.h"
#include "video/MetalPlayView.h"

namespace zv {
namespace {

using test::mediaPath;
using test::PlayerRecorder;
using test::pumpUntil;
using S = OrvPlayerState;

class MEPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because Qt widgets need the application object to exist.
        test::guiApp();
        OrvMEPlayer::registerPlayerType();
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvMEPlayer);
        OrvPlayerManager::setSecondPlayerType(OrvPlayerManager::kOrvMEPlayer);
    }
    void TearDown() override {
        // The player types are static settings shared by all tests in the process, so they are put
        // back here.
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
        OrvPlayerManager::setSecondPlayerType(std::nullopt);
        test::pumpFor(50);  // let deferred deletions run
    }
    // Makes a new object for each call, so two films in one test do not share options.
    std::shared_ptr<OrvOptions> options(bool autoPlay, bool loop = false) {
        auto o = std::make_shared<OrvOptions>();
        o->isAutoPlay = autoPlay;
        o->isLoopPlay = loop;
        return o;
    }
};

// Auto-play is off, so each stage is entered by a call from the test: prepare, then play, then
// shutdown.
TEST_F(MEPlayerTest, PlayerOpensPlaysAndFinishes) {
    auto player = OrvMEPlayer::make(mediaPath("av_short_1s.mp4"), options(false));
    auto recorder = std::make_shared<PlayerRecorder>();
    player->setDelegate(recorder);
    EXPECT_EQ(player->loopCount(), 1);
    // Checked without running the event loop, so the handler has to be called before
    // currentFrameImage returns, even with no picture to give.
    bool called = false;
    player->currentFrameImage([&](std::optional<StillImage> image) {
        called = true;
        EXPECT_FALSE(image);  // nothing shown yet
    });
    EXPECT_TRUE(called);

    player->prepare();
    // Progress 0 has to arrive from within prepare() itself; no events have been handled yet.
    EXPECT_EQ(recorder->progresses, std::vector<int>{0});
    ASSERT_TRUE(pumpUntil([&] { return recorder->prepared == 1; }));
    EXPECT_TRUE(player->isPreparedToPlay());
    EXPECT_EQ(player->videoOutput()->drawableSize(), std::make_pair(160.0, 120.0));
    EXPECT_EQ(player->tracks(MediaType::audio).size(), 1u);
    EXPECT_EQ(player->tracks(MediaType::video).size(), 1u);
    EXPECT_TRUE(player->isSeekable());

    // Being prepared does not mean there is enough data to play, so the load state is waited for
    // separately.
    ASSERT_TRUE(pumpUntil([&] { return player->loadState() == MediaLoadState::playable; }));
    player->play();
    // Notifications are delivered at once on the main thread, so a second play that changes
    // nothing shows as no new entry.
    const size_t notes = recorder->playback.size();
    EXPECT_EQ(recorder->playback.back(), MediaPlaybackState::playing);
    player->play();
    EXPECT_EQ(recorder->playback.size(), notes);
    ASSERT_TRUE(pumpUntil([&] { return recorder->finished == 1; }));
    EXPECT_FALSE(recorder->lastError);
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::finished);
    // The clock keeps its place after the end instead of going back to 0. The bound is loose on
    // purpose of the check: it only tells those two apart.
    EXPECT_GT(player->currentPlaybackTime(), 0.5);
    player->currentFrameImage([&](std::optional<StillImage> image) {
        // A failed ASSERT here leaves only the lambda; the shutdown checks below still run.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 160);
        EXPECT_EQ(image->height, 120);
    });

    // The checks that follow run no events, so shutdown has to reset the states before it returns.
    // The loop count drops from 1 to 0 with them.
    player->shutdown();
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::stopped);
    EXPECT_EQ(player->loadState(), MediaLoadState::idle);
    EXPECT_FALSE(player->isPreparedToPlay());
    EXPECT_EQ(player->loopCount(), 0);
}

// Targets that are negative or not a number are refused without a trace: the state stays idle and
// their completions are not called. A valid seek shows as seeking at once and ends in the state it
// started from.
TEST_F(MEPlayerTest, SeekRules) {
    auto player = OrvMEPlayer::make(mediaPath("av_h264_aac.mp4"), options(false));
    auto recorder = std::make_shared<PlayerRecorder>();
    player->setDelegate(recorder);
    player->prepare();
    ASSERT_TRUE(pumpUntil([&] { return recorder->prepared == 1; }));
    bool called = false;
    player->seek(-1, [&](bool) { called = true; });
    player->seek(std::nan(""), [&](bool) { called = true; });
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::idle);

    // Gives the seeks a state to return to that differs from idle, so that a reset to the initial
    // state would be noticed.
    player->pause();
    std::optional<bool> done;
    player->seek(2.0, [&](bool finished) { done = finished; });
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::seeking);
    player->seek(2.2, nullptr);  // a seek during a seek keeps the state to return to
    ASSERT_TRUE(pumpUntil([&] { return player->playbackState() != MediaPlaybackState::seeking; }));
    // The path is idle, paused by pause(), seeking from the seek to 2.0, still seeking through the
    // one to 2.2, then paused. Had the second seek saved the state it found, it would have
    // returned to seeking and the wait above would fail.
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::paused);
    // Whether the overtaken seek still reports is left open, so neither this result nor the value
    // of done is checked. The wait gives completions of the refused seeks time to show up before
    // the last line looks for them.
    pumpUntil([&] { return done.has_value(); }, 3000);
    EXPECT_FALSE(called);
}

TEST_F(MEPlayerTest, LoopingReportsLoopTwoAndNeverFinishes) {
    auto player = OrvMEPlayer::make(mediaPath("av_short_1s.mp4"), options(false, true));
    auto recorder = std::make_shared<PlayerRecorder>();
    player->setDelegate(recorder);
    player->prepare();
    ASSERT_TRUE(pumpUntil([&] { return recorder->prepared == 1; }));
    player->play();
    ASSERT_TRUE(pumpUntil([&] { return !recorder->loops.empty(); }));
    // The count starts at 1 for the first pass, so the first report comes with the second pass and
    // says 2.
    EXPECT_EQ(recorder->loops.front(), 2);
    EXPECT_EQ(recorder->finished, 0);
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::playing);
}

// The reset must be visible as soon as replace returns, with no events run in between. The view
// widget is kept, so whoever placed it need not do so again.
TEST_F(MEPlayerTest, ReplaceLeavesThePlayerUnpreparedUntilItOpensAgain) {
    auto player = OrvMEPlayer::make(mediaPath("av_short_1s.mp4"), options(false));
    auto recorder = std::make_shared<PlayerRecorder>();
    player->setDelegate(recorder);
    player->prepare();
    ASSERT_TRUE(pumpUntil([&] { return recorder->prepared == 1; }));
    auto* view = player->view();
    player->replace(mediaPath("av_h264_aac.mp4"), options(false));
    EXPECT_FALSE(player->isPreparedToPlay());
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::stopped);
    EXPECT_EQ(player->loadState(), MediaLoadState::idle);
    EXPECT_EQ(player->view(), view);
    // The kept view has to take over the new film's options as well, not go on with those of the
    // first.
    EXPECT_EQ(player->videoOutput()->options(), player->options());
    player->prepare();
    // The recorder counts over both films: 1 came from the first opening, so 2 means the second is
    // open. The drawable size then goes from 160x120 to 320x240.
    ASSERT_TRUE(pumpUntil([&] { return recorder->prepared == 2; }));
    EXPECT_EQ(player->videoOutput()->drawableSize(), std::make_pair(320.0, 240.0));
}

// A failed opening arrives through the same finished report as a normal end, told apart by its
// error. Even with auto-play on, the playback state does not leave idle.
TEST_F(MEPlayerTest, OpenFailureIsReportedUnchanged) {
    auto player = OrvMEPlayer::make("/nonexistent/movie.mp4", options(true));
    auto recorder = std::make_shared<PlayerRecorder>();
    player->setDelegate(recorder);
    player->prepare();
    ASSERT_TRUE(pumpUntil([&] { return recorder->finished == 1; }));
    ASSERT_TRUE(recorder->lastError);
    EXPECT_EQ(recorder->lastError->domain(), kOrvPlayerErrorDomain);
    EXPECT_EQ(player->playbackState(), MediaPlaybackState::idle);
}

// --- inside a layer ---

class LayerWithMEPlayerTest : public MEPlayerTest {
  protected:
    void SetUp() override {
        // The base part comes first: the layer is a widget and needs the application, and the
        // player types must be set before it makes a player.
        MEPlayerTest::SetUp();
        layer = std::make_unique<OrvPlayerLayer>();
        layer->resize(320, 240);
        layer->show();
        layer->setDelegate(recorder);
        // The handler captures this, so the token is kept and the observer removed before the
        // fixture goes away.
        token = platform::NotificationCenter::defaultCenter().addObserver(
            OrvPlayerLayer::kFinishNotify, layer.get(),
            [this](const platform::Notification&) { ++finishNotifications; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        // Destroyed before the base TearDown, whose short pump then runs the deletions the layer
        // leaves behind.
        layer.reset();
        MEPlayerTest::TearDown();
    }
    std::unique_ptr<OrvPlayerLayer> layer;
    std::shared_ptr<test::LayerRecorder> recorder = std::make_shared<test::LayerRecorder>();
    platform::NotificationCenter::ObserverToken token = 0;
    int finishNotifications = 0;
};

// No call to play: the option alone has to start the clip. The player exists and its view fills
// the layer by the time set returns.
TEST_F(LayerWithMEPlayerTest, AutoPlayPlaysTheClipToTheEnd) {
    layer->set(mediaPath("av_short_1s.mp4"), options(true));
    ASSERT_TRUE(layer->player());
    EXPECT_EQ(layer->player()->view()->parentWidget(), layer.get());
    EXPECT_EQ(layer->player()->view()->geometry(), layer->rect());
    ASSERT_TRUE(pumpUntil([&] { return layer->state() == S::bufferFinished; }));
    ASSERT_FALSE(recorder->buffered.empty());
    EXPECT_EQ(recorder->buffered[0].first, 0);
    ASSERT_TRUE(pumpUntil([&] { return layer->state() == S::playedToTheEnd; }));
    // The end has to be announced once on each path, by notification and to the delegate, the
    // latter without an error.
    EXPECT_EQ(finishNotifications, 1);
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_FALSE(recorder->finished[0]);
}

// The seek comes right after set, before any events have run, so the layer has to keep the target.
// shouldSeekTo() holds 2.0 until the seek is carried out and then reads 0.
TEST_F(LayerWithMEPlayerTest, DeferredSeekStartsPlaybackThere) {
    layer->set(mediaPath("av_h264_aac.mp4"), options(false));
    layer->seek(2.0, true);
    EXPECT_EQ(layer->shouldSeekTo(), 2.0);
    ASSERT_TRUE(pumpUntil([&] { return layer->shouldSeekTo() == 0; }));
    // Auto-play is off here, so playing can only come from the true passed to seek.
    EXPECT_TRUE(layer->player()->isPlaying());
    EXPECT_GE(layer->player()->currentPlaybackTime(), 1.9);
    // The wait for data after the seek ends in bufferFinished.
    const auto& states = recorder->states;
    // states refers to the recorder's own list, so entries added while pumping are seen. Searching
    // the whole list rather than its end also finds a state that has already been followed by
    // another.
    EXPECT_TRUE(pumpUntil([&] {
        return std::find(states.begin(), states.end(), S::bufferFinished) != states.end();
    })) <<
        [&] {
            // Built only when the check fails, as gtest evaluates the streamed message only then.
            // It lists the states passed through and where the player stands.
            std::string t;
            for (auto st : states) t += description(st) + " ";
            return t + " load " + std::to_string(int(layer->player()->loadState())) + " playback " +
                   std::to_string(int(layer->player()->playbackState())) + " t " +
                   std::to_string(layer->player()->currentPlaybackTime());
        }();
}

TEST_F(LayerWithMEPlayerTest, PlaylistOfThreeKeepsOnePlayer) {
    const std::string clip = mediaPath("av_short_1s.mp4");
    layer->set(std::vector<std::string>{clip, mediaPath("av_h264_aac.mp4"), clip}, options(true));
    // Kept only to compare addresses at the end; the same address shows that the layer went on
    // with one player.
    auto* first = layer->player().get();
    // Each film of the list sends its own finish notification, so 3 means the whole list was
    // played. The limit is longer because the clips run one after another.
    ASSERT_TRUE(pumpUntil([&] { return finishNotifications == 3; }, 20000));
    EXPECT_EQ(layer->player().get(), first);
    EXPECT_EQ(layer->state(), S::playedToTheEnd);
    EXPECT_EQ(recorder->finished.size(), 3u);
}

TEST_F(LayerWithMEPlayerTest, LoopCountReachesTheLayer) {
    layer->set(mediaPath("av_short_1s.mp4"), options(true, true));
    // Asks for at least 2, since the count may already have moved on between two looks at it.
    ASSERT_TRUE(pumpUntil([&] { return layer->loopCount().wrappedValue() >= 2; }));
    EXPECT_EQ(finishNotifications, 0);
    EXPECT_TRUE(isPlayingState(layer->state()));
}

TEST_F(LayerWithMEPlayerTest, FailureOfTheOnlyTypeEndsInError) {
    // Both types are OrvMEPlayer, so the failure does not switch players.
    layer->set("/nonexistent/movie.mp4", options(true));
    ASSERT_TRUE(pumpUntil([&] { return layer->state() == S::error; }));
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_TRUE(recorder->finished[0]);
    // The finish notification is sent for a failure too, so its observers cannot take it for a
    // successful end.
    EXPECT_EQ(finishNotifications, 1);
}

TEST_F(LayerWithMEPlayerTest, UnavailableFirstTypeFallsBackToOurPlayer) {
    OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
    layer->set(mediaPath("av_short_1s.mp4"), options(true));
    // Read straight after set, so the change to the second type has to happen while set runs, not
    // after a failed opening.
    EXPECT_EQ(layer->playerTypeName(), OrvPlayerManager::kOrvMEPlayer);
    ASSERT_TRUE(pumpUntil([&] { return layer->state() == S::playedToTheEnd; }));
    // at() throws on an empty list, so a missing report fails the test instead of reading past the
    // end.
    EXPECT_FALSE(recorder->finished.at(0));
}

// --- frame steps ---

// The time the picture the view holds shows in its own pixels.
std::optional<double> shownCode(OrvMEPlayer& player) {
    // Relies on the handler being called before currentFrameImage returns. Stays empty when the
    // view has no picture.
    std::optional<double> code;
    player.currentFrameImage([&](std::optional<StillImage> image) {
        if (image)
            code = test::readStillFrameCode(image->rgb.data(), image->width, image->height,
                                            image->bytesPerRow);
    });
    return code;
}

// Steps go from the picture on screen. The first one from playing lands on the picture right
// after the one shown at the pause (the view may have taken that one ahead already); quick
// presses all land, in order; each picture shows the time the clock stands at. Playing after
// steps goes on from the picture shown, with the clock there (not from where the sound stopped).
TEST_F(LayerWithMEPlayerTest, FrameStepsGoFromThePictureOnScreen) {
    constexpr double kFrame = 0.04;  // tc_chapters.mkv: 25 pictures a second
    layer->set(mediaPath("tc_chapters.mkv"), options(true));
    ASSERT_TRUE(pumpUntil([&] { return layer->state() == S::bufferFinished; }));
    // The layer hands out the general player interface; the cast reaches OrvMEPlayer's
    // shownPictureSeconds(). The pointer is not owned and holds only while the layer keeps this
    // player.
    auto* player = dynamic_cast<OrvMEPlayer*>(layer->player().get());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return player->currentPlaybackTime() > 1.0; }, 20000));
    layer->pause();
    // Expected times are all counted from the picture shown, not from the clock, which can stand
    // between two pictures.
    const double atPause = player->shownPictureSeconds();
    ASSERT_TRUE(std::isfinite(atPause));
    const auto codeAtPause = shownCode(*player);
    ASSERT_TRUE(codeAtPause.has_value());
    // The film's own clock may start later than its pictures' (the container's start).
    const double codeOffset = *codeAtPause - atPause;

    int landed = 0, failed = 0;
    auto step = [&](int direction) {
        player->stepFrame(direction, [&](bool ok) { ok ? ++landed : ++failed; });
    };
    struct Press {
        std::vector<int> directions;  // pressed at once
        int picturesFromPause;        // where the last lands
    };
    // The second number is a running position, not the length of the press: 1, then 1+3=4, 4-1=3,
    // 3-2=1 and 1+1=2.
    const Press presses[] = {{{1}, 1}, {{1, 1, 1}, 4}, {{-1}, 3}, {{-1, -1}, 1}, {{1}, 2}};
    for (const Press& press : presses) {
        SCOPED_TRACE(press.picturesFromPause);
        const int before = landed;
        // No events run between these calls, so in a group the later steps are asked for before
        // the test has handled any completion.
        for (int direction : press.directions) step(direction);
        // Waits for all completions of the group, so none is left over to be counted in the next.
        // A step that fails never raises landed, and the wait then runs out.
        ASSERT_TRUE(
            pumpUntil([&] { return landed - before == int(press.directions.size()); }, 20000));
        EXPECT_EQ(failed, 0);
        const double expected = atPause + press.picturesFromPause * kFrame;
        // The tolerance is a twentieth of a picture, so landing on a neighbour fails. With the
        // pause at 1.20, position 4 expects 1.36.
        EXPECT_NEAR(player->shownPictureSeconds(), expected, 0.002);
        EXPECT_NEAR(player->currentPlaybackTime(), expected, 0.002) << "the clock";
        const auto code = shownCode(*player);
        ASSERT_TRUE(code.has_value());
        // Example: a code of 1.24 at a pause at 1.20 gives an offset of 0.04; a code of 1.28 later
        // then stands for 1.24, one picture on.
        EXPECT_NEAR(*code - codeOffset, expected, 0.002) << "the picture shows another time";
        EXPECT_EQ(player->playbackState(), MediaPlaybackState::paused);
    }

    const double shown = player->shownPictureSeconds();
    layer->play();
    // Half a picture is margin against rounding: passing it means that a later picture is really
    // on screen, not the same one read slightly differently.
    ASSERT_TRUE(pumpUntil(
        [&] { return player->isPlaying() && player->shownPictureSeconds() > shown + kFrame / 2; }));
    // The sound stood at the pause, two pictures back: had it gone on from there, the clock
    // would read that and the pictures wait for it.
    EXPECT_GE(player->currentPlaybackTime(), shown);
    EXPECT_LT(player->shownPictureSeconds(), shown + 0.5) << "no jump ahead either";
}

// Chapters as the film names them reach the player's users; none for a film without.
TEST_F(MEPlayerTest, ChaptersOfTheFilm) {
    for (const auto& [file, count] : std::vector<std::pair<const char*, size_t>>{
             {"tc_chapters.mp4", 3}, {"av_h264_aac.mp4", 0}}) {
        SCOPED_TRACE(file);
        auto player = OrvMEPlayer::make(mediaPath(file), options(false));
        auto recorder = std::make_shared<PlayerRecorder>();
        player->setDelegate(recorder);
        player->prepare();
        ASSERT_TRUE(pumpUntil([&] { return recorder->prepared == 1; }));
        const auto chapters = player->chapters();
        // Must stop the test on a mismatch, because chapters[1] is read below.
        ASSERT_EQ(chapters.size(), count);
        if (count) {
            EXPECT_EQ(chapters[1], (MediaChapter{4, 8, "Mitte"}));
        }
        // Closes this film's player before the next pass opens another.
        player->shutdown();
    }
}

}  // namespace
}  // namespace zv

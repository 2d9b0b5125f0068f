// The player layer's state machine against a scripted player double.
#include "player/OrvPlayerLayer.h"

#include <gtest/gtest.h>

#include "platform/desktop/KeepDisplayAwake.h"
#include "platform/desktop/NowPlayingInfoCenter.h"
#include "player/FakePlayer.h"

namespace zv {
namespace {

using platform::NowPlayingInfoCenter;
using platform::RemoteCommand;
using platform::RemoteCommandEvent;
using platform::RemoteCommandHandlerStatus;
using test::FakePlayer;
using S = OrvPlayerState;
namespace Key = platform::NowPlayingKey;

// Each test gets a fresh layer whose player types resolve to FakePlayer doubles. The test plays
// the media's part by hand (open, setLoad, finish, completeSeek) and then checks the layer's
// state, the calls that reached the double and what the recorder heard, so nothing depends on real
// decoding.
class LayerTest : public ::testing::Test {
  protected:
    // guiApp comes first because it installs the main queue bridge, which has to be there before a
    // layer is built. The list of made players is static and outlives a test, so without the clear
    // the size checks would also count players of earlier tests.
    void SetUp() override {
        test::guiApp();
        FakePlayer::made().clear();
        FakePlayer::registerTypes();
        OrvPlayerManager::setFirstPlayerType("FakeA");
        OrvPlayerManager::setSecondPlayerType(std::nullopt);
        layer = std::make_unique<OrvPlayerLayer>();
        layer->setDelegate(recorder);
    }
    // The player types are static settings shared by the whole program, so they go back to their
    // defaults here; the manager's own test expects kOrvAVPlayer first and no second type. The
    // layer is destroyed before they change.
    void TearDown() override {
        layer.reset();
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
        OrvPlayerManager::setSecondPlayerType(std::nullopt);
    }

    std::shared_ptr<OrvOptions> options(bool autoPlay) {
        auto o = std::make_shared<OrvOptions>();
        o->isAutoPlay = autoPlay;
        return o;
    }
    // The newest double, not a fixed one: after a switch to the second type this is the new
    // player, while a reference taken earlier still names the old one. At least one player must
    // have been made, as back() on an empty list is undefined.
    FakePlayer& player() { return *FakePlayer::made().back(); }

    // Declared before the layer, so that it is built first and destroyed last.
    std::shared_ptr<test::LayerRecorder> recorder = std::make_shared<test::LayerRecorder>();
    std::unique_ptr<OrvPlayerLayer> layer;
};

TEST_F(LayerTest, AutoPlayRunsFromOpeningToBufferFinished) {
    layer->set("file:///a.mp4", options(true));
    ASSERT_EQ(FakePlayer::made().size(), 1u);
    EXPECT_EQ(player().prepareCalls, 1);
    EXPECT_EQ(player().mode, ContentMode::scaleAspectFit) << "fitted, never stretched";
    EXPECT_EQ(layer->state(), S::buffering);

    player().open();  // prepared → readyToPlay, then auto-play
    EXPECT_EQ(player().playCalls, 1);
    EXPECT_EQ(layer->state(), S::buffering);  // not playable yet
    player().setLoad(MediaLoadState::playable);
    EXPECT_EQ(layer->state(), S::bufferFinished);
    // The first buffering comes from set(), readyToPlay from the prepared report, the second
    // buffering from the automatic play while nothing is loaded yet, and bufferFinished from the
    // load state becoming playable.
    EXPECT_EQ(recorder->states,
              (std::vector<S>{S::buffering, S::readyToPlay, S::buffering, S::bufferFinished}));
    EXPECT_TRUE(platform::KeepDisplayAwake::isSet());

    layer->pause();
    EXPECT_EQ(layer->state(), S::paused);
    EXPECT_EQ(player().pauseCalls, 1);
    EXPECT_FALSE(platform::KeepDisplayAwake::isSet());
}

TEST_F(LayerTest, WithoutAutoPlayPreparedDoesNotPlay) {
    layer->set("file:///a.mp4", options(false));
    // Without auto-play the state does not move to buffering on set(); it stays at notSetURL until
    // the player reports that it is prepared.
    EXPECT_EQ(layer->state(), S::notSetURL);
    player().open();
    EXPECT_EQ(layer->state(), S::readyToPlay);
    EXPECT_EQ(player().playCalls, 0);
}

TEST_F(LayerTest, NullURLOrMissingOptionsOpensNothing) {
    // An empty URL list and null options are both refused before a player is made, and the host
    // hears nothing, not even an error.
    layer->set(std::vector<std::string>{}, options(true));
    layer->set("file:///a.mp4", nullptr);
    EXPECT_TRUE(FakePlayer::made().empty());
    EXPECT_TRUE(recorder->states.empty());
    EXPECT_TRUE(recorder->finished.empty());
}

TEST_F(LayerTest, SeekBeforePreparedRunsOnceAfterReadyToPlay) {
    layer->set("file:///a.mp4", options(false));
    // The player is not prepared yet, so the layer keeps the target in shouldSeekTo. The second
    // argument asks for play after the seek and so turns auto-play on, although the options had it
    // off.
    layer->seek(42, true);
    EXPECT_TRUE(player().seeks.empty());
    EXPECT_EQ(layer->shouldSeekTo(), 42);
    EXPECT_TRUE(layer->isAutoPlay());

    player().open();
    ASSERT_EQ(player().seeks, std::vector<double>{42});
    EXPECT_EQ(player().playCalls, 0);  // play waits for the seek
    player().completeSeek(true);
    // Zero means that no seek is waiting. The kept target must be cleared once it is carried out,
    // or a later prepared report could run it again.
    EXPECT_EQ(layer->shouldSeekTo(), 0);
    EXPECT_EQ(player().playCalls, 1);
    EXPECT_EQ(player().seeks.size(), 1u);
}

// A seek the player cannot carry out (its media failed part way) leaves the layer as it was
// instead of buffering for ever.
TEST_F(LayerTest, ASeekThatFailsLeavesTheLayerAsItWas) {
    layer->set("file:///a.mp4", options(false));
    player().open();
    layer->pause();
    ASSERT_EQ(layer->state(), S::paused);
    // Starts as true, so that false afterwards proves the callback ran and was told of the
    // failure.
    bool finished = true;
    layer->seek(30, true, [&](bool done) { finished = done; });
    EXPECT_EQ(layer->state(), S::buffering);
    player().completeSeek(false);
    EXPECT_FALSE(finished);
    // The layer went from paused to buffering when the seek began, so on failure it has to return
    // to the state from before the seek, and the play asked for with the seek is dropped.
    EXPECT_EQ(layer->state(), S::paused);
    EXPECT_EQ(player().playCalls, 0);
}

TEST_F(LayerTest, InfiniteOrNaNSeekIsIgnored) {
    layer->set("file:///a.mp4", options(false));
    player().open();
    bool called = false;
    layer->seek(std::numeric_limits<double>::infinity(), true, [&](bool) { called = true; });
    layer->seek(std::nan(""), true, [&](bool) { called = true; });
    EXPECT_TRUE(player().seeks.empty());
    // The callback is not called at all for such a target, not even with false, so a caller cannot
    // count on hearing back.
    EXPECT_FALSE(called);
    EXPECT_EQ(layer->state(), S::readyToPlay);
}

TEST_F(LayerTest, BufferedReportsCountZeroFirstThenEachStall) {
    layer->set("file:///a.mp4", options(true));
    player().open();
    player().setLoad(MediaLoadState::playable);
    ASSERT_EQ(recorder->buffered.size(), 1u);
    EXPECT_EQ(recorder->buffered[0].first, 0);
    // Zero is allowed here: no events are pumped between set() and playable, so the first wait may
    // be too short to measure.
    EXPECT_GE(recorder->buffered[0].second, 0);

    // A stall while playing starts a new wait; its end reports count 1.
    player().setLoad(MediaLoadState::loading);
    EXPECT_EQ(layer->state(), S::buffering);
    // Gives the stall a length that can be measured. The check below asks for more than 0.02 s,
    // which leaves some room below the 30 ms waited.
    test::pumpFor(30);
    player().setLoad(MediaLoadState::playable);
    ASSERT_EQ(recorder->buffered.size(), 2u);
    EXPECT_EQ(recorder->buffered[1].first, 1);
    EXPECT_GT(recorder->buffered[1].second, 0.02);
    // A report carries the count from before its own wait was added: two waits were reported as 0
    // and 1, and the count now stands at 2.
    EXPECT_EQ(layer->bufferedCount(), 2);

    // A seeking player's state changes are not buffering events.
    player().playback = MediaPlaybackState::seeking;
    player().setLoad(MediaLoadState::loading);
    EXPECT_EQ(layer->state(), S::bufferFinished);
}

TEST_F(LayerTest, PausingWhileBufferingStopsALaterAutoPlay) {
    layer->set("file:///a.mp4", options(true));
    // Pausing before the player is prepared must also withdraw the auto-play wish, otherwise the
    // prepared report in open() would start the movie the user has just paused.
    layer->pause();
    EXPECT_FALSE(layer->isAutoPlay());
    player().open();
    EXPECT_EQ(player().playCalls, 0);
    EXPECT_EQ(layer->state(), S::readyToPlay);
}

TEST_F(LayerTest, PlaylistOfThreePlaysInTurnWithTheSamePlayer) {
    // The same file twice: the playlist must still move on, not go back to the first mention.
    const std::vector<std::string> urls = {"file:///1.mp4", "file:///2.mp4", "file:///1.mp4"};
    layer->set(urls, options(false));
    ASSERT_EQ(FakePlayer::made().size(), 1u);
    auto& p = player();
    EXPECT_EQ(p.url, urls[0]);
    // Each finish() without an error hands the next URL to the same double, so p stays the right
    // player throughout. After the third there is no next URL and the layer rests at
    // playedToTheEnd.
    for (size_t i = 0; i < urls.size(); ++i) {
        SCOPED_TRACE(i);
        p.open();
        p.setLoad(MediaLoadState::playable);
        p.finish();
        EXPECT_EQ(int(recorder->finished.size()), int(i + 1));
    }
    EXPECT_EQ(FakePlayer::made().size(), 1u);  // same type: the player is reused
    // The first URL came with the player's creation, so replaced holds the two that followed.
    EXPECT_EQ(p.replaced, (std::vector<std::string>{urls[1], urls[2]}));
    EXPECT_EQ(layer->url(), urls[2]);
    EXPECT_EQ(layer->state(), S::playedToTheEnd);
    EXPECT_EQ(recorder->finished.size(), 3u);
    // Each end reports the full time first.
    ASSERT_FALSE(recorder->times.empty());
    EXPECT_EQ(recorder->times.back(), std::make_pair(100.0, 100.0));
}

TEST_F(LayerTest, FailureSwitchesToTheSecondTypeWithoutReporting) {
    OrvPlayerManager::setSecondPlayerType("FakeB");
    layer->set("file:///a.mp4", options(true));
    // From here on player() is the FakeB double, made and prepared inside this call with the same
    // URL. The host is told nothing, since playback may still succeed.
    player().finish(makeError(OrvPlayerErrorCode::formatOpenInput));
    ASSERT_EQ(FakePlayer::made().size(), 2u);
    EXPECT_EQ(player().typeName, "FakeB");
    EXPECT_EQ(player().url, "file:///a.mp4");
    EXPECT_EQ(player().prepareCalls, 1);
    EXPECT_EQ(layer->playerTypeName(), "FakeB");
    EXPECT_TRUE(recorder->finished.empty());
    EXPECT_EQ(int(recorder->finished.size()), 0);
    EXPECT_EQ(layer->state(), S::buffering);

    // The second type failing too is the end of the road.
    auto error = makeError(OrvPlayerErrorCode::readFrame);
    player().finish(error);
    EXPECT_EQ(layer->state(), S::error);
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_EQ(recorder->finished[0], error);
    EXPECT_EQ(int(recorder->finished.size()), 1);
}

TEST_F(LayerTest, FailureWithoutSecondTypeIsAnErrorAndPlayRetries) {
    layer->set("file:///a.mp4", options(true));
    auto error = makeError(OrvPlayerErrorCode::formatOpenInput);
    player().finish(error);
    EXPECT_EQ(layer->state(), S::error);
    ASSERT_EQ(recorder->finished.size(), 1u);
    EXPECT_EQ(recorder->finished[0], error);
    // The wait that began with set() counts even though it ended in a failure and the media never
    // became playable.
    EXPECT_EQ(layer->bufferedCount(), 1);
    EXPECT_EQ(int(recorder->finished.size()), 1);

    layer->play();
    // One prepare came from set() and the second from this play(), which opens the media again
    // instead of playing a player that failed.
    EXPECT_EQ(player().prepareCalls, 2);
    EXPECT_EQ(layer->state(), S::buffering);
}

// Play after a failure opens the media afresh, whether it failed opening or while it played (the
// player is still prepared then, and playing it would show playing over nothing); each failure
// enters the error state anew. A seek carried out after a failure puts it behind.
TEST_F(LayerTest, PlayAfterAFailureReopensTheMedia) {
    for (bool midPlayback : {false, true}) {
        SCOPED_TRACE(midPlayback ? "while playing" : "while opening");
        layer->set("file:///a.mp4", options(true));
        auto& p = player();
        if (midPlayback) {
            p.open();
            p.setLoad(MediaLoadState::playable);
            ASSERT_EQ(layer->state(), S::bufferFinished);
        }
        // Counts are compared with a value taken just before the failure, because one layer serves
        // both passes of the loop.
        const int failures = layer->failureCount();
        p.finish(makeError(OrvPlayerErrorCode::readFrame));
        ASSERT_EQ(layer->state(), S::error);
        EXPECT_EQ(layer->failureCount(), failures + 1);
        const int plays = p.playCalls;
        layer->play();
        EXPECT_EQ(p.replaced.back(), "file:///a.mp4") << "a fresh media source";
        EXPECT_EQ(p.playCalls, plays) << "not played before it has opened again";
        EXPECT_EQ(layer->state(), S::buffering);
        p.open();
        EXPECT_EQ(p.playCalls, plays + 1) << "played once opened";
        p.finish(makeError(OrvPlayerErrorCode::readFrame));
        EXPECT_EQ(layer->failureCount(), failures + 2) << "the second failure is a new one";
    }
    // A paused seek after a failure (back before a file's cut): the failure is behind.
    player().prepared = true;
    // Marked as prepared above, the player gets this seek at once instead of the layer holding it
    // back. Once it lands the layer is paused and does not fall back to the error state it was in
    // before.
    layer->seek(1.0, false);
    player().completeSeek(true);
    EXPECT_EQ(layer->state(), S::paused);
}

TEST_F(LayerTest, TypeWithoutFactoryFailsOverOrEndsInError) {
    // The system-framework player is not built into this program.
    OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
    layer->set("file:///a.mp4", options(true));
    EXPECT_TRUE(FakePlayer::made().empty());
    EXPECT_EQ(layer->state(), S::error);
    ASSERT_EQ(recorder->finished.size(), 1u);
    // No player exists to supply an error here, so the layer must report one of its own.
    ASSERT_TRUE(recorder->finished[0]);

    OrvPlayerManager::setSecondPlayerType("FakeA");
    // The same layer recovers from its error: the first type still yields no player, so the second
    // is tried straight away and opens the new URL.
    layer->set("file:///b.mp4", options(true));
    ASSERT_EQ(FakePlayer::made().size(), 1u);
    EXPECT_EQ(player().url, "file:///b.mp4");
    EXPECT_EQ(layer->state(), S::buffering);
}

TEST_F(LayerTest, RemoteCommandsDriveTheLayer) {
    RemoteCommandEvent e;
    e.command = RemoteCommand::play;
    // A living layer without media answers noSuchContent, which differs from the answer given when
    // no layer is listening.
    EXPECT_EQ(layer->remoteCommandAction(e), RemoteCommandHandlerStatus::noSuchContent);

    layer->set("file:///a.mp4", options(true));
    auto& p = player();
    p.open();
    p.setLoad(MediaLoadState::playable);
    p.time = 50;

    e.command = RemoteCommand::togglePlayPause;
    EXPECT_EQ(layer->remoteCommandAction(e), RemoteCommandHandlerStatus::success);
    EXPECT_EQ(layer->state(), S::paused);
    // The same toggle event again. The double's load state is still playable, so the layer goes
    // straight back to bufferFinished without a buffering wait.
    layer->remoteCommandAction(e);
    EXPECT_EQ(layer->state(), S::bufferFinished);

    struct Case {
        RemoteCommand command;
        double expectedSeek;
    };
    // Both commands move by one second from the current time: from 50, forward asks for 51 and
    // backward for 49. The time is set back to 50 in each pass so that the cases do not add up.
    for (auto c : {Case{RemoteCommand::seekForward, 51}, Case{RemoteCommand::seekBackward, 49}}) {
        p.seeks.clear();
        p.time = 50;
        e.command = c.command;
        layer->remoteCommandAction(e);
        ASSERT_EQ(p.seeks.size(), 1u);
        EXPECT_DOUBLE_EQ(p.seeks[0], c.expectedSeek);
        p.completeSeek();
    }
    p.seeks.clear();
    e.command = RemoteCommand::changePlaybackPosition;
    e.positionTime = 12;
    layer->remoteCommandAction(e);
    EXPECT_EQ(p.seeks, std::vector<double>{12});
    e.command = RemoteCommand::changePlaybackRate;
    e.playbackRate = 1.5f;
    layer->remoteCommandAction(e);
    EXPECT_FLOAT_EQ(p.rate, 1.5f);
}

TEST_F(LayerTest, NowPlayingGetsDurationLanguagesElapsedAndSeeksAndResetClearsIt) {
    auto& center = NowPlayingInfoCenter::defaultCenter();
    // The title is set before the layer writes anything, to show that the layer adds its own keys
    // and keeps those the host has put there.
    center.setNowPlayingInfo(platform::NowPlayingInfo{{Key::kTitle, std::string("Movie")}});
    layer->set("file:///a.mp4", options(true));
    auto& p = player();
    p.trackList = {std::make_shared<test::FakeTrack>("English", "eng", true),
                   std::make_shared<test::FakeTrack>("Deutsch", "ger", false),
                   std::make_shared<test::FakeTrack>("Commentary", std::nullopt, false)};
    p.open();
    auto info = center.nowPlayingInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(platform::nowPlayingValue<std::string>(*info, Key::kTitle), "Movie");
    EXPECT_EQ(platform::nowPlayingValue<double>(*info, Key::kPlaybackDuration), 100.0);
    auto groups = platform::nowPlayingValue<std::vector<platform::MediaSelectionOptionGroup>>(
        *info, Key::kAvailableLanguageOptions);
    ASSERT_TRUE(groups);
    // Three tracks give two groups: the commentary has no language code, so it is not offered as a
    // language. Each group holds one track's option, which puts Deutsch at index 1.
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[1].options.at(0).languageTag, "ger");
    auto current = platform::nowPlayingValue<std::vector<platform::MediaSelectionOption>>(
        *info, Key::kCurrentLanguageOptions);
    ASSERT_TRUE(current);
    ASSERT_EQ(current->size(), 1u);
    EXPECT_EQ((*current)[0].displayName, "English");

    // Choosing a language from the desktop selects that track.
    RemoteCommandEvent e;
    e.command = RemoteCommand::enableLanguageOption;
    e.languageOption = (*groups)[1].options[0];
    layer->remoteCommandAction(e);
    ASSERT_EQ(p.selected.size(), 1u);
    EXPECT_EQ(p.selected[0]->name(), "Deutsch");

    p.time = 7.5;
    // Calls the timer's tick by hand, so the test need not wait for it. One tick updates both the
    // desktop's elapsed time and the host.
    layer->playerTimerAction();
    info = center.nowPlayingInfo();
    EXPECT_EQ(platform::nowPlayingValue<double>(*info, Key::kElapsedPlaybackTime), 7.5);
    EXPECT_EQ(recorder->times.back(), std::make_pair(7.5, 100.0));

    // A seek that lands is told to the desktop at once, as a jump of the elapsed time.
    const uint64_t jumps = center.elapsedTimeJumps();
    layer->seek(20, false, nullptr);
    // The time is moved before the completion runs, because the layer has to read 20 as the
    // current time when the seek lands.
    p.time = 20;
    auto completion = std::move(p.pendingSeek);
    ASSERT_TRUE(completion);
    completion(true);
    // The counter belongs to the shared centre and may already have counted other jumps, so only
    // the difference is checked.
    EXPECT_EQ(center.elapsedTimeJumps(), jumps + 1);
    EXPECT_EQ(
        platform::nowPlayingValue<double>(*center.nowPlayingInfo(), Key::kElapsedPlaybackTime),
        20.0);

    // Pausing shows where the movie stopped, not the last tick's time.
    p.time = 20.4;
    layer->pause();
    EXPECT_EQ(recorder->times.back(), std::make_pair(20.4, 100.0));

    layer->reset();
    // Reset drops the whole entry, including the title the layer did not set.
    EXPECT_FALSE(center.nowPlayingInfo());
    EXPECT_EQ(layer->state(), S::notSetURL);
}

TEST_F(LayerTest, ResetLayerRestartsItsTimerOnPlay) {
    layer->set("file:///a.mp4", options(true));
    player().open();
    player().setLoad(MediaLoadState::playable);
    ASSERT_TRUE(layer->timer());
    layer->reset();
    EXPECT_FALSE(layer->timer());
    EXPECT_EQ(player().rate, 1.0f);

    // Emptied so that the reports counted below come from the restarted timer alone.
    recorder->times.clear();
    layer->play();
    ASSERT_TRUE(layer->timer());
    EXPECT_TRUE(layer->timer()->isValid());
    // Fires at once, then every half second.
    EXPECT_EQ(recorder->times.size(), 1u);
    // Returns as soon as the second tick arrives; the 3000 ms limit merely leaves a slow machine
    // plenty of room.
    EXPECT_TRUE(test::pumpUntil([&] { return recorder->times.size() >= 2; }, 3000));
}

TEST_F(LayerTest, BackgroundPausesUnlessBackgroundPlaybackIsAllowed) {
    layer->set("file:///a.mp4", options(true));
    player().open();
    player().setLoad(MediaLoadState::playable);
    OrvPlayerManager::setBackgroundPlaybackAllowed(true);
    layer->enterBackground();
    // The player is told about the background even when playback may go on; the setting decides
    // whether the layer also pauses.
    EXPECT_EQ(player().backgroundCalls, 1);
    EXPECT_EQ(layer->state(), S::bufferFinished);
    // This also puts the shared setting back to its default for the tests that follow.
    OrvPlayerManager::setBackgroundPlaybackAllowed(false);
    layer->enterBackground();
    EXPECT_EQ(layer->state(), S::paused);
}

TEST_F(LayerTest, DestroyedLayerLeavesNoRemoteTargets) {
    layer->set("file:///a.mp4", options(true));
    // TearDown resets the pointer again, which does nothing once it is empty.
    layer.reset();
    RemoteCommandEvent e;
    for (auto c : {RemoteCommand::play, RemoteCommand::enableLanguageOption}) {
        e.command = c;
        // This is the answer when no target is left for a command. A handler that stayed behind
        // would run on a destroyed layer, so both a plain command and the language one are tried.
        EXPECT_EQ(platform::RemoteCommandCenter::shared().dispatch(e),
                  RemoteCommandHandlerStatus::noActionableNowPlayingItem);
    }
}

}  // namespace
}  // namespace zv

// The player contract, one suite run against both players on generated clips: our engine's
// OrvMEPlayer and the GStreamer player OrvAVPlayer. Where the two differ by design, the case
// says so in one line and asks the player kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>

#include "platform/image/FourCC.h"
#include "player/OrvMEPlayer.h"
#include "player/PlayerTestSupport.h"
#include "support/Media.h"
#include "sysplayer/OrvAVPlayer.h"

namespace zv {
namespace {

using test::mediaPath;
using test::PlayerRecorder;
using test::pumpUntil;

// One frame is 0.04 s. With the 1 ms the seek checks add, the clock may stand up to 41 ms to
// either side of a target.
constexpr double kFrameSeconds = 1.0 / 25;  // the generated clips run at 25 frames a second

// One of the suite's two type arguments. isSystem is a compile-time constant, so a case can choose
// its expectations with if constexpr; make() returns the shared protocol, through which the cases
// then work.
struct EnginePlayer {
    static constexpr bool isSystem = false;
    static std::shared_ptr<MediaPlayerProtocol> make(const std::string& url,
                                                     std::shared_ptr<OrvOptions> options) {
        return OrvMEPlayer::make(url, std::move(options));
    }
};

struct SystemPlayer {
    static constexpr bool isSystem = true;
    static std::shared_ptr<MediaPlayerProtocol> make(const std::string& url,
                                                     std::shared_ptr<OrvOptions> options) {
        return OrvAVPlayer::make(url, std::move(options));
    }
};

struct PlayerNames {
    template <class T>
    static std::string GetName(int) {
        return T::isSystem ? "OrvAVPlayer" : "OrvMEPlayer";
    }
};

// The frame a still of frame_index_gop50.mp4 shows: its grey is 16 + 2N in video range.
std::optional<double> frameIndexOf(const std::optional<StillImage>& image) {
    if (!image || image->rgb.empty()) return std::nullopt;
    // Byte offset of the middle pixel: whole rows, then three bytes for each pixel before it. Rows
    // are stepped by bytesPerRow and not by width * 3, since a row may carry padding. In a 160 x
    // 120 still this is row 60, pixel 80.
    const size_t centre =
        size_t(image->height / 2) * size_t(image->bytesPerRow) + size_t(image->width / 2) * 3;
    const double grey = image->rgb[centre + 1];  // green: the same for a grey picture
    // Undoes the spread from video range (219 steps) to full range (255), then halves. Frame 38
    // lies 76 above black, which becomes 88 after the spread and rounding; 88 * 219 / 255 / 2
    // gives 37.8. Callers therefore compare with a tolerance.
    return grey * 219.0 / 255.0 / 2.0;
}

template <class Kind>
class PlayerContract : public ::testing::Test {
  protected:
    void SetUp() override { test::guiApp(); }
    void TearDown() override {
        player.reset();
        test::pumpFor(50);  // let deferred deletions run
    }
    // Accurate seeking is on for the whole suite: with key frames up to 2 s apart, landing on one
    // of them instead of the target would miss the one-frame tolerance.
    std::shared_ptr<OrvOptions> options(bool loop = false) {
        auto o = std::make_shared<OrvOptions>();
        o->isLoopPlay = loop;
        o->isAccurateSeek = true;
        return o;
    }
    // Stops short of prepare(), so that a case can question the player, or ask it to play, before
    // the media opens. The delegate is set first so that it hears prepare() from its first report.
    void open(const std::string& path, bool loop = false) {
        player = Kind::make(path, options(loop));
        player->setDelegate(recorder);
        player->view()->resize(160, 120);
        player->view()->show();
    }
    // Prepares and waits for playerPrepared and a playable load state.
    void openReady(const std::string& path, bool loop = false) {
        open(path, loop);
        player->prepare();
        // A finish also ends the wait, so media that fails to open is reported at once with its
        // error text and not as a timeout.
        ASSERT_TRUE(pumpUntil([&] { return recorder->prepared == 1 || recorder->finished > 0; }));
        ASSERT_EQ(recorder->finished, 0)
            << (recorder->lastError ? recorder->lastError->description()
                                    : std::string("finished without error"));
        ASSERT_TRUE(pumpUntil([&] { return player->loadState() == MediaLoadState::playable; }));
    }
    // Seeks and waits for the completion; its finished flag.
    std::optional<bool> seekAndWait(double time) {
        // Stays empty when no completion came within the wait, which callers can thus tell from a
        // completion that reported false.
        std::optional<bool> done;
        player->seek(time, [&](bool finished) { done = finished; });
        pumpUntil([&] { return done.has_value(); });
        return done;
    }

    std::shared_ptr<MediaPlayerProtocol> player;
    // Counts add up for as long as the recorder is kept: a case that opens media twice takes a new
    // one or expects the higher count.
    std::shared_ptr<PlayerRecorder> recorder = std::make_shared<PlayerRecorder>();
};

using Players = ::testing::Types<EnginePlayer, SystemPlayer>;
TYPED_TEST_SUITE(PlayerContract, Players, PlayerNames);

TYPED_TEST(PlayerContract, PreparesBuffersToFullPlaysAndFinishesOnce) {
    this->open(mediaPath("av_short_1s.mp4"));
    auto& p = *this->player;
    auto& r = *this->recorder;
    EXPECT_FALSE(p.isPreparedToPlay());
    p.prepare();
    // No events run between prepare() and this check, so the first report has to be made inside
    // the call; front() needs an entry to read.
    EXPECT_EQ(r.progresses.front(), 0);
    // Playing is wanted before the media opened, as the layer's auto-play does.
    p.play();
    ASSERT_TRUE(pumpUntil([&] { return r.prepared == 1; }));
    EXPECT_TRUE(p.isPreparedToPlay());
    EXPECT_NEAR(p.duration(), 1.0, 0.1);
    EXPECT_EQ(p.naturalSize(), std::make_pair(160.0, 120.0));
    EXPECT_TRUE(p.isSeekable());
    ASSERT_TRUE(pumpUntil([&] { return p.loadState() == MediaLoadState::playable; }));
    ASSERT_TRUE(pumpUntil([&] { return !r.progresses.empty() && r.progresses.back() == 100; }));
    EXPECT_TRUE(p.isPlaying());
    ASSERT_TRUE(pumpUntil([&] { return r.finished == 1; }));
    EXPECT_FALSE(r.lastError);
    EXPECT_EQ(p.playbackState(), MediaPlaybackState::finished);
    EXPECT_GT(p.currentPlaybackTime(), 0.5);
    test::pumpFor(300);
    EXPECT_EQ(r.finished, 1);
    EXPECT_EQ(r.prepared, 1);
}

TYPED_TEST(PlayerContract, PlayAndPauseSetTheStatesAndTheClock) {
    this->openReady(mediaPath("av_h264_aac.mp4"));
    auto& p = *this->player;
    auto& r = *this->recorder;
    p.play();
    EXPECT_EQ(p.playbackState(), MediaPlaybackState::playing);
    EXPECT_EQ(r.playback.back(), MediaPlaybackState::playing);
    const size_t notes = r.playback.size();
    p.play();  // no change, no notification
    EXPECT_EQ(r.playback.size(), notes);
    ASSERT_TRUE(pumpUntil([&] { return p.currentPlaybackTime() > 0.5; }));
    p.pause();
    EXPECT_EQ(p.playbackState(), MediaPlaybackState::paused);
    EXPECT_EQ(r.playback.back(), MediaPlaybackState::paused);
    test::pumpFor(200);  // the outputs come to rest
    const double pausedAt = p.currentPlaybackTime();
    test::pumpFor(400);
    // A clock still running would have moved 0.4 s by now, eight times what is allowed.
    EXPECT_NEAR(p.currentPlaybackTime(), pausedAt, 0.05);
    EXPECT_FALSE(p.isPlaying());
}

// The player stays paused, so it has to return to paused after each seek. At 25 frames a second
// the targets are frames 38, 50, 81 and 15: one inside the first group, one on a key frame, one 31
// frames past it, and one backwards.
TYPED_TEST(PlayerContract, AccurateSeekLandsOnTheRequestedFrameAndCompletes) {
    this->openReady(mediaPath("frame_index_gop50.mp4"));
    auto& p = *this->player;
    p.pause();
    // Targets between key frames (every 2 s), so the seek decodes from a key frame and drops.
    for (double target : {1.52, 2.0, 3.24, 0.6}) {
        SCOPED_TRACE(target);
        auto finished = this->seekAndWait(target);
        ASSERT_TRUE(finished.has_value());
        EXPECT_TRUE(*finished);
        EXPECT_EQ(p.playbackState(), MediaPlaybackState::paused);
        EXPECT_NEAR(p.currentPlaybackTime(), target, kFrameSeconds + 1e-3);
        if constexpr (TypeParam::isSystem) {
            // The paused pipeline prerolls the target frame; ours shows it once playing.
            std::optional<double> index;
            pumpUntil(
                [&] {
                    // Asked again on each round, since the completion may come before the picture
                    // is in place. The handler has to write index before the call returns, because
                    // the condition reads it next.
                    p.currentFrameImage(
                        [&](std::optional<StillImage> image) { index = frameIndexOf(image); });
                    return index && std::abs(*index - target * 25) <= 1.5;
                },
                3000);
            ASSERT_TRUE(index);
            EXPECT_NEAR(*index, target * 25, 1.5);
        }
    }
}

// The second seek starts while the state is seeking. A player that saved its state at that moment
// would come back to seeking; it has to keep the paused state from before the first seek and land
// on the second target.
TYPED_TEST(PlayerContract, SeekDuringSeekReturnsToTheStateBeforeTheFirst) {
    this->openReady(mediaPath("av_h264_aac.mp4"));
    auto& p = *this->player;
    p.pause();
    std::optional<bool> first;
    p.seek(1.0, [&](bool finished) { first = finished; });
    EXPECT_EQ(p.playbackState(), MediaPlaybackState::seeking);
    auto second = this->seekAndWait(2.0);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(p.playbackState(), MediaPlaybackState::paused);
    EXPECT_NEAR(p.currentPlaybackTime(), 2.0, kFrameSeconds + 1e-3);
}

TYPED_TEST(PlayerContract, LoopingCountsPassesAndNeverFinishes) {
    this->openReady(mediaPath("av_short_1s.mp4"), true);
    auto& p = *this->player;
    auto& r = *this->recorder;
    p.play();
    ASSERT_TRUE(pumpUntil([&] { return r.loops.size() >= 2; }, 15000));
    // Ours counts passes from 1 (the first loop reports 2); the system player counts loops.
    const int first = TypeParam::isSystem ? 1 : 2;
    // The first two reports are thus 2 and 3 from our engine, 1 and 2 from the system player.
    EXPECT_EQ(r.loops[0], first);
    EXPECT_EQ(r.loops[1], first + 1);
    EXPECT_EQ(r.finished, 0);
    EXPECT_EQ(p.playbackState(), MediaPlaybackState::playing);
}

TYPED_TEST(PlayerContract, ShutdownStopsAndReplaceOpensOtherMedia) {
    this->openReady(mediaPath("av_short_1s.mp4"));
    auto& p = *this->player;
    auto& r = *this->recorder;
    p.play();
    p.shutdown();
    EXPECT_EQ(p.playbackState(), MediaPlaybackState::stopped);
    EXPECT_EQ(p.loadState(), MediaLoadState::idle);
    EXPECT_FALSE(p.isPreparedToPlay());

    // The widget has to survive replace(), since whoever placed it in a window still holds this
    // pointer.
    QWidget* view = p.view();
    p.replace(mediaPath("av_h264_aac.mp4"), this->options());
    EXPECT_FALSE(p.isPreparedToPlay());
    EXPECT_EQ(p.view(), view);
    p.prepare();
    ASSERT_TRUE(pumpUntil([&] { return r.prepared == 2; }));
    // Length and size both differ from the first clip's 1 s and 160 x 120, so values left over
    // from it would fail.
    EXPECT_NEAR(p.duration(), 3.0, 0.1);
    EXPECT_EQ(p.naturalSize(), std::make_pair(320.0, 240.0));
    p.play();
    ASSERT_TRUE(pumpUntil([&] { return p.currentPlaybackTime() > 0.3; }));
    // Nothing of the first media (its end) reaches the delegate.
    EXPECT_EQ(r.finished, 0);
}

TYPED_TEST(PlayerContract, FailuresReachTheDelegateWithAnError) {
    test::TempDir dir;
    const std::string notMedia = dir.file("notes.mp4");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the player opens it. The .mp4 name alone must not get the file accepted.
    std::ofstream(notMedia) << "these are words, not a movie\n";
    for (const std::string& path : {std::string("/nonexistent/movie.mp4"), notMedia}) {
        SCOPED_TRACE(path);
        // Put in place before open() hands it to the player, so the counts start from 0 for each
        // path.
        this->recorder = std::make_shared<PlayerRecorder>();
        this->open(path);
        this->player->prepare();
        ASSERT_TRUE(pumpUntil([&] { return this->recorder->finished == 1; }));
        EXPECT_TRUE(this->recorder->lastError);
        EXPECT_EQ(this->recorder->prepared, 0);
    }
}

TYPED_TEST(PlayerContract, AudioOnlyMedia) {
    this->open(mediaPath("audio_mono48k.m4a"));
    auto& p = *this->player;
    auto& r = *this->recorder;
    p.prepare();
    p.play();
    if constexpr (TypeParam::isSystem) {
        // This player shows pictures or nothing: audio-only media is refused.
        ASSERT_TRUE(pumpUntil([&] { return r.finished == 1; }));
        ASSERT_TRUE(r.lastError);
        EXPECT_EQ(r.lastError->domain(), kOrvPlayerErrorDomain);
        EXPECT_EQ(r.lastError->code(), int64_t(OrvPlayerErrorCode::videoTracksUnplayable));
        EXPECT_EQ(r.prepared, 0);
    } else {
        // The clip plays to its natural end, which is reported by the same finish as a refusal;
        // the missing error and the one prepare tell the two apart.
        ASSERT_TRUE(pumpUntil([&] { return r.finished == 1; }));
        EXPECT_FALSE(r.lastError);
        EXPECT_EQ(r.prepared, 1);
    }
}

TYPED_TEST(PlayerContract, TracksDescribeTheStreamsAndSelectSwitchesAudio) {
    this->openReady(mediaPath("two_audio.mkv"));
    auto& p = *this->player;
    auto audio = p.tracks(MediaType::audio);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0]->language(), std::optional<std::string>("eng"));
    EXPECT_EQ(audio[1]->language(), std::optional<std::string>("ger"));
    EXPECT_TRUE(audio[0]->isEnabled());
    EXPECT_FALSE(audio[1]->isEnabled());
    auto video = p.tracks(MediaType::video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]->naturalSize(), std::make_pair(160.0, 120.0));
    EXPECT_EQ(video[0]->bitDepth(), 8);
    EXPECT_NEAR(video[0]->nominalFrameRate(), 25, 0.01);
    // Ours gives the container's codec tag, which Matroska leaves 0; the system player names it.
    if constexpr (TypeParam::isSystem) {
        EXPECT_EQ(video[0]->codecType(), platform::fourCC("avc1"));
    }

    p.select(audio[1]);
    // The switch may take effect later, so the list is fetched anew on each round; the tracks in
    // audio were read before it.
    ASSERT_TRUE(pumpUntil([&] { return p.tracks(MediaType::audio)[1]->isEnabled(); }));
    auto after = p.tracks(MediaType::audio);
    EXPECT_FALSE(after[0]->isEnabled());
    EXPECT_TRUE(after[1]->isEnabled());
    p.play();
    ASSERT_TRUE(pumpUntil([&] { return p.currentPlaybackTime() > 0.3; }));
}

TYPED_TEST(PlayerContract, CurrentFrameImageShowsThePictureAtTheCurrentTime) {
    this->open(mediaPath("frame_index_gop50.mp4"));
    auto& p = *this->player;
    bool called = false;
    // The handler has to run inside the call even with no picture to give, as called is read
    // straight after it.
    p.currentFrameImage([&](std::optional<StillImage> image) {
        called = true;
        EXPECT_FALSE(image);  // nothing shown yet
    });
    EXPECT_TRUE(called);
    p.prepare();
    ASSERT_TRUE(pumpUntil([&] { return this->recorder->prepared == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return p.loadState() == MediaLoadState::playable; }));
    p.play();
    ASSERT_TRUE(pumpUntil([&] { return p.currentPlaybackTime() > 1.2; }));
    p.pause();
    test::pumpFor(300);
    std::optional<StillImage> still;
    p.currentFrameImage([&](std::optional<StillImage> image) { still = std::move(image); });
    ASSERT_TRUE(still);
    EXPECT_EQ(still->width, 160);
    EXPECT_EQ(still->height, 120);
    const auto index = frameIndexOf(still);
    ASSERT_TRUE(index);
    // The picture on screen at the pause: at most a frame ahead of the clock, and not stale (a
    // loaded machine may have missed a few refreshes before the pause).
    const double now = p.currentPlaybackTime() * 25;
    // Paused at 1.24 s, now is 31 and indexes from 24.5 to 32.5 pass. The limits include the
    // fraction of a frame lost by rounding the grey to 8 bits.
    EXPECT_LE(*index, now + 1.5);
    EXPECT_GE(*index, now - 6.5);
}

}  // namespace
}  // namespace zv

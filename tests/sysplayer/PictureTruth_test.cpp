// What each player's view shows is what its clock says. The timed films carry their own time in
// the picture (tests/support/FrameCode.h); after every action that moves playback the picture
// the view has drawn is read and held against the player's position, as long as it plays on.
// Both players, every timed film: start, seeks forward and back (the first and later ones, far
// behind the key frame and near it, and back by a few pictures, which must not stay with the
// picture drawn ahead), a seek while paused, Home from mid-GOP; on the long-GOP film
// also the restart after the end, an audio track switch and the play rates 0.5 and 2.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "BothPlayers.h"
#include "player/OrvMEPlayer.h"
#include "player/PlayerTestSupport.h"
#include "support/FrameCode.h"
#include "support/Media.h"
#include "video/MetalPlayView.h"

namespace zv {
namespace {

using test::pumpUntil;

// The pass line: one frame of the film plus 40 ms.
constexpr double kSlack = 0.040;
// How long a check keeps watching the pictures after the first one of an action.
constexpr int kWatchMs = 1200;
// Guards only: waits end on their event long before.
constexpr int kOpenLimitMs = 20000;
constexpr int kPictureLimitMs = 10000;

struct Film {
    const char* file;
    double aspect;                // the picture's shape as shown: display width over height
    bool everyScenario;           // also the restart, the audio track switch and the play rates
    double frameSeconds = 0.040;  // its picture interval (the variable-rate film's longest gap)
};
void PrintTo(const Film& f, std::ostream* os) { *os << f.file; }

const Film kFilms[] = {
    {"tc_h264_gop10s.mp4", 16.0 / 9, true}, {"tc_hevc10_opengop.mkv", 16.0 / 9, false},
    {"tc_vp9.webm", 16.0 / 9, false},       {"tc_vfr.mkv", 16.0 / 9, false},
    {"tc_editlist.mp4", 16.0 / 9, false},   {"tc_late_audio.mp4", 16.0 / 9, false},
    {"tc_anamorphic.mkv", 2.0, false},      {"tc_10fps.mp4", 16.0 / 9, false, 0.100},
};

// One player with its view in a window of the film's shape, and the pictures that reach it.
class Session {
  public:
    Session(const test::PlayerKind& kind, const std::string& path, double frameSeconds)
        : tolerance(frameSeconds + kSlack), path_(path), kind_(kind) {
        open();
    }
    ~Session() {
        if (player) player->shutdown();
        test::pumpFor(50);  // deferred deletions of the view
    }

    void open() {
        player = kind_.make(path_, options());
        recorder = std::make_shared<test::PlayerRecorder>();
        player->setDelegate(recorder);
        view = dynamic_cast<MetalPlayView*>(player->view());
        ASSERT_NE(view, nullptr);
        player->setContentMode(ContentMode::scaleAspectFit);  // as the player layer sets it
        // The clock as each picture reaches the screen: what it must show then. (Read later,
        // after this test's own work on the main thread, the clock would have moved on while
        // the view, on the same thread, could not show the next picture.)
        QObject::connect(view, &MetalPlayView::pictureOnScreen, view, [this] {
            ++onScreen;
            clockWhenShown = player->currentPlaybackTime();
            if (!firstClockAfterMark) {
                firstClockAfterMark = clockWhenShown;
                firstAfterMarkMs = sinceMark.elapsed();
            }
        });
        view->resize(640, 360);
        view->show();
        prepare();
    }

    // The same film again in the same player, as the movie window starts it over at its end.
    void reopen() {
        player->replace(path_, options());
        prepare();
    }

    void prepare() {
        const int prepared = recorder->prepared, finished = recorder->finished;
        player->prepare();
        ASSERT_TRUE(pumpUntil(
            [&] { return recorder->prepared > prepared || recorder->finished > finished; },
            kOpenLimitMs));
        ASSERT_EQ(recorder->prepared, prepared + 1)
            << (recorder->lastError ? recorder->lastError->description() : "not prepared");
    }

    static std::shared_ptr<OrvOptions> options() {
        auto options = std::make_shared<OrvOptions>();
        test::useSanitizerSafeDecoding(*options);
        return options;
    }

    // Seeks and waits for the player to say it is there.
    void seek(double seconds) {
        mark();
        bool done = false;
        player->seek(seconds, [&done](bool) { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }, kPictureLimitMs)) << "seek to " << seconds;
    }

    // Plays until the clock passes `seconds`.
    void playUntil(double seconds) {
        ASSERT_TRUE(
            pumpUntil([&] { return player->currentPlaybackTime() >= seconds; }, kOpenLimitMs))
            << "playing to " << seconds << ", at " << player->currentPlaybackTime();
    }

    std::optional<test::FrameCodeReading> read() {
        return test::readFrameCode(view->grabFramebuffer());
    }

    // The picture drawn now against the clock when it reached the screen.
    std::string offBy(double& offset) {
        const auto reading = read();
        const double clock = clockWhenShown;
        if (!reading) {
            offset = INFINITY;
            return "no readable picture";
        }
        offset = reading->seconds - clock;
        std::ostringstream text;
        text << "picture " << reading->seconds << " s, clock " << clock << " s";
        return text.str();
    }

    // After `what`: the next picture on screen, and every one while it plays for kWatchMs
    // (paused: just that one), is within the pass line of the clock.
    void expectPicturesFollowTheClock(const std::string& what, bool playing = true) {
        SCOPED_TRACE(what);
        // Counted from the action (a seek's picture may reach the screen before it completes).
        const int64_t before = marked >= 0 ? marked : onScreen;
        marked = -1;
        ASSERT_TRUE(pumpUntil([&] { return onScreen > before; }, kPictureLimitMs))
            << "no picture reached the screen";
        QElapsedTimer watching;
        watching.start();
        int checked = 0;
        do {
            double offset = 0;
            const std::string seen = offBy(offset);
            if (std::getenv("ZV_TEST_VERBOSE"))
                std::fprintf(stderr, "%s: %s (%+.3f)\n", what.c_str(), seen.c_str(), offset);
            // The presentation's 40 ms are wall time: at another rate, that much media.
            const double allowed =
                tolerance - kSlack + kSlack * std::max(1.0f, player->playbackRate());
            ASSERT_LE(std::abs(offset), allowed) << seen << " after " << checked << " checks";
            ++checked;
            const int64_t shown = onScreen;
            if (playing) pumpUntil([&] { return onScreen > shown; }, 1000);
        } while (playing && watching.elapsed() < kWatchMs);
    }

    std::shared_ptr<MediaPlayerProtocol> player;
    std::shared_ptr<test::PlayerRecorder> recorder;
    MetalPlayView* view = nullptr;
    // Pictures on screen so far, and their count when the last action began (-1: none marked);
    // the clock as the first picture after the mark reached the screen, and when that was.
    void mark() {
        marked = onScreen;
        firstClockAfterMark.reset();
        sinceMark.start();
    }
    int64_t onScreen = 0;
    int64_t marked = -1;
    double clockWhenShown = 0;
    std::optional<double> firstClockAfterMark;
    int64_t firstAfterMarkMs = 0;
    QElapsedTimer sinceMark;
    const double tolerance;

  private:
    std::string path_;
    const test::PlayerKind& kind_;
};

class PictureTruth : public ::testing::TestWithParam<std::tuple<int, Film>> {
  protected:
    void SetUp() override { test::guiApp(); }
    const test::PlayerKind& kind() const { return test::kBothPlayers[std::get<0>(GetParam())]; }
    const Film& film() const { return std::get<1>(GetParam()); }
};

TEST_P(PictureTruth, EveryActionShowsThePictureOfTheClock) {
    const std::string path = test::mediaPath(film().file);
    Session s(kind(), path, film().frameSeconds);
    if (HasFatalFailure()) return;
    const double duration = s.player->duration();
    ASSERT_GT(duration, 6);

    s.player->play();
    // The start is judged from a second in: a fresh view's first pictures are its first GL
    // work (under load they trail the sound by up to a tenth of a second; left open).
    s.playUntil(1.0);
    s.expectPicturesFollowTheClock("start");
    // Its shape: fitted into the 16:9 view, within a pixel.
    const auto shown = s.read();
    ASSERT_TRUE(shown);
    const double viewAspect = 640.0 / 360.0;
    const QSize expected = film().aspect >= viewAspect
                               ? QSize(640, int(std::lround(640 / film().aspect)))
                               : QSize(int(std::lround(360 * film().aspect)), 360);
    EXPECT_NEAR(shown->picture.width(), expected.width(), 1);
    EXPECT_NEAR(shown->picture.height(), expected.height(), 1);
    // The first seek of the film, forward far past the next key frame, then back.
    s.seek(duration * 0.6 + 0.13);
    s.expectPicturesFollowTheClock("first seek, forward");
    s.seek(1.71);
    s.expectPicturesFollowTheClock("seek back");
    // Back by a few pictures, less than a picture taken ahead before it may lead the new clock
    // (and, without sound, would take the clock along): the clock as the first picture after it
    // reaches the screen is the target's, as far on as the time since; its own pictures follow.
    s.playUntil(2.6);
    const double back = s.player->currentPlaybackTime() - 0.3;
    s.seek(back);
    ASSERT_TRUE(pumpUntil([&] { return s.firstClockAfterMark.has_value(); }, kPictureLimitMs))
        << "no picture after the seek back by 0.3 s";
    EXPECT_LE(*s.firstClockAfterMark, back + s.firstAfterMarkMs / 1000.0 + s.tolerance)
        << "the seek back to " << back << " s stayed with the pictures of the place left";
    s.expectPicturesFollowTheClock("seek back by a few pictures");
    // Mid-GOP, then Home.
    s.seek(duration * 0.3 + 0.01);
    s.playUntil(duration * 0.3 + 0.5);
    s.seek(0);
    s.expectPicturesFollowTheClock("Home from mid-GOP");
    // Paused: the picture shown is the target's.
    s.player->pause();
    s.seek(duration * 0.5 + 0.27);
    s.expectPicturesFollowTheClock("seek while paused", false);
    s.player->play();
    s.expectPicturesFollowTheClock("play after a paused seek");
    if (!film().everyScenario) return;

    // Play rates.
    for (float rate : {0.5f, 2.0f}) {
        s.player->setPlaybackRate(rate);
        s.seek(duration * 0.2);
        s.expectPicturesFollowTheClock("rate " + std::to_string(rate));
    }
    s.player->setPlaybackRate(1.0f);
    // The other audio track, near the end.
    const auto audio = s.player->tracks(MediaType::audio);
    ASSERT_GE(audio.size(), 2u);
    s.seek(duration - 4);
    s.playUntil(duration - 3.5);
    for (const auto& track : audio)
        if (!track->isEnabled()) s.player->select(track);
    s.expectPicturesFollowTheClock("audio track switch");
    // Played to the end and opened again (as the movie window restarts it), paused, Home.
    ASSERT_TRUE(pumpUntil([&] { return s.recorder->finished > 0; }, kOpenLimitMs))
        << "the film ends";
    s.reopen();
    s.player->play();
    s.expectPicturesFollowTheClock("restart after the end");
    s.playUntil(1.5);
    s.player->pause();
    s.seek(0);
    s.player->play();
    s.expectPicturesFollowTheClock("pause and Home after the restart");
}

INSTANTIATE_TEST_SUITE_P(BothPlayers, PictureTruth,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::ValuesIn(kFilms)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Film>>& param) {
                             std::string name =
                                 std::string(test::kBothPlayers[std::get<0>(param.param)].name) +
                                 "_" + std::get<1>(param.param).file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace zv

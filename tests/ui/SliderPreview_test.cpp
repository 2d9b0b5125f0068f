// The time slider's hover preview in the movie view: the time under the pointer and the picture
// of that moment, read back from the timed films' own time codes, over a scripted player (the
// preview decodes the real file on its own).
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "player/FakePlayer.h"
#include "player/OrvFramePreview.h"
#include "support/FrameCode.h"
#include "support/Media.h"
#include "ui/LayerContainerView.h"
#include "ui/MacVideoPlayerView.h"
#include "ui/MusicView.h"
#include "ui/OrvSlider.h"
#include "ui/PlayerHost.h"
#include "ui/SliderPreviewView.h"
#include "ui/TimeType.h"
#include "ui/UiTestSupport.h"

namespace zv {
namespace {

using test::FakePlayer;

// The generous guard for an answer of the preview's decoder (a loaded machine; not a timing).
constexpr int kAnswerLimitMs = 30000;
// Closer than one picture of the 25-a-second films.
constexpr double kWithinAPicture = 0.02;

class SliderPreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::uiApp();
        FakePlayer::registerTypes();
        FakePlayer::made().clear();
        OrvPlayerManager::setFirstPlayerType("FakeA");
        OrvPlayerManager::setSecondPlayerType(std::nullopt);
        PlayerHost::setShared(std::make_shared<PlayerHost>());
        window = std::make_unique<QWidget>();
        window->resize(640, 360);
        view = new MacVideoPlayerView(window.get());
        view->setGeometry(0, 0, 640, 360);
        view->setDelayScheduler(clock.scheduler());
        window->show();
        test::pumpFor(50);
    }
    void TearDown() override {
        window.reset();
        PlayerHost::setShared(nullptr);
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
    }

    // Opens `file` of the test media as a film (or music) of `seconds` and lets it play.
    void open(const std::string& file, double seconds, bool music = false) {
        if (music) view->showMusic(MusicInfo{"Song", "Singer", {}});
        auto options = std::make_shared<OrvOptions>();
        options->isAutoPlay = true;
        view->setUrl(test::mediaPath(file), options);
        FakePlayer& p = *FakePlayer::made().back();
        p.durationSeconds = seconds;
        p.open();
        p.setLoad(MediaLoadState::playable);
    }
    OrvSlider& slider() const { return *view->toolBar().timeSlider(); }
    SliderPreviewView& preview() const { return view->sliderPreview(); }
    // The pointer moves over the slider to where `seconds` lies; returns the time hovered.
    double hover(double seconds) {
        const QPointF at(slider().xOfFloatValue(float(seconds)), slider().height() / 2.0);
        QMouseEvent move(QEvent::MouseMove, at, slider().mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&slider(), &move);
        return preview().hoveredSeconds();
    }
    bool waitForAnswer() {
        return test::pumpUntil([&] { return !preview().isWaitingForPicture(); }, kAnswerLimitMs);
    }

    test::ManualClock clock;
    std::unique_ptr<QWidget> window;
    MacVideoPlayerView* view = nullptr;
};

TEST_F(SliderPreviewTest, HoverShowsTheTimeAndTheKeyFrameAtOrBeforeIt) {
    // Key frames every 10 s; the picture shown is read back from its own time code.
    open("tc_h264_gop10s.mp4", 30);
    ASSERT_GT(slider().maximum(), 0);
    EXPECT_FALSE(preview().isVisible());
    struct Case {
        double hover;
        double keyFrame;
    } const cases[] = {{4, 0}, {12.5, 10}, {27, 20}, {10.5, 10}, {2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hover);
        const double hovered = hover(c.hover);
        EXPECT_NEAR(hovered, c.hover, 0.1);
        ASSERT_TRUE(preview().isVisible());
        EXPECT_EQ(preview().timeText(),
                  QString::fromStdString(formatTime(TimeType::minOrHour, hovered, 30)));
        ASSERT_TRUE(waitForAnswer());
        ASSERT_FALSE(preview().picture().isNull());
        EXPECT_EQ(preview().picture().width(), 160);
        const auto code = test::readFrameCode(preview().picture());
        ASSERT_TRUE(code) << "the picture carries no readable time";
        EXPECT_NEAR(code->seconds, c.keyFrame, kWithinAPicture);
        // The box drawn over the view shows it: its picture is where the film's code is read.
        const auto drawn = test::readFrameCode(preview().grab().toImage());
        ASSERT_TRUE(drawn);
        EXPECT_NEAR(drawn->seconds, c.keyFrame, kWithinAPicture);
        // Above the slider, centred on the pointer unless the view's edge is in the way.
        const QRect box = preview().geometry();
        const QPoint sliderTop = slider().mapTo(view, QPoint(0, 0));
        EXPECT_LE(box.bottom(), sliderTop.y());
        const int pointer = sliderTop.x() + int(slider().xOfFloatValue(float(hovered)));
        if (box.left() > 0 && box.right() < view->width() - 1) {
            EXPECT_NEAR(box.center().x(), pointer, 2);
        }
        EXPECT_TRUE(view->rect().contains(box));
    }
    // Back over a time seen before: known at once.
    hover(3);
    EXPECT_FALSE(preview().isWaitingForPicture());
    // The pointer leaves the slider, or the controls fade: the box goes.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&slider(), &leave);
    EXPECT_FALSE(preview().isVisible());
    hover(5);
    EXPECT_TRUE(preview().isVisible());
    view->setMaskShow(false);
    EXPECT_FALSE(preview().isVisible());
}

TEST_F(SliderPreviewTest, AFilmStoredOnItsSideIsPreviewedUpright) {
    // Stored turned a quarter, its display matrix turning it back: the time code reads only
    // when the picture stands the way the film is shown.
    open("tc_rotated_90.mp4", 4);
    hover(2.5);
    ASSERT_TRUE(waitForAnswer());
    ASSERT_FALSE(preview().picture().isNull());
    EXPECT_GT(preview().picture().width(), preview().picture().height()) << "shown 16:9";
    const auto code = test::readFrameCode(preview().picture());
    ASSERT_TRUE(code) << "the picture is not upright";
    EXPECT_NEAR(code->seconds, 2.0, kWithinAPicture);
}

TEST_F(SliderPreviewTest, BrokenKeyFramesAndMusicShowTheTimeOnly) {
    // No key frame of this film decodes: after the previewer's bound, the time alone.
    open("tc_broken_keys.mp4", 8);
    const double hovered = hover(5);
    ASSERT_TRUE(waitForAnswer());
    EXPECT_TRUE(preview().picture().isNull());
    EXPECT_EQ(preview().timeText(),
              QString::fromStdString(formatTime(TimeType::minOrHour, hovered, 8)));
    EXPECT_TRUE(preview().isVisible());
    EXPECT_LT(preview().height(), 40) << "a box for the time only";

    // Music: the time at once, and no decoder is made for it at all.
    view->resetPlayer();
    open("music_cover_id3v23.mp3", 2, true);
    hover(1);
    EXPECT_TRUE(preview().isVisible());
    EXPECT_FALSE(preview().isWaitingForPicture());
    EXPECT_TRUE(preview().picture().isNull());
    EXPECT_EQ(preview().framePreview(), nullptr);
    EXPECT_EQ(preview().timeText(), QStringLiteral("00:01"));
}

TEST_F(SliderPreviewTest, TheChapterIsNamedBesideTheTime) {
    open("tc_h264_gop10s.mp4", 30);
    preview().setChapterLookup([](double seconds) {
        return seconds < 10 ? QStringLiteral("Opening") : QStringLiteral("Chase");
    });
    hover(3);
    EXPECT_EQ(preview().chapterText(), QStringLiteral("Opening"));
    hover(15);
    EXPECT_EQ(preview().chapterText(), QStringLiteral("Chase"));
    // The box is wide enough for the time and the name side by side.
    const QFontMetrics metrics(preview().font());
    EXPECT_GT(preview().width(), metrics.horizontalAdvance(preview().timeText() + "  Chase"));
    preview().setChapterLookup(nullptr);
    hover(15);
    EXPECT_TRUE(preview().chapterText().isEmpty());
}

}  // namespace
}  // namespace zv

// The adaptation widgets, the time formats, the toolbar and the time slider.
#include <gtest/gtest.h>

#include <QVariantAnimation>
#include <cmath>
#include <limits>

#include "ui/OrvSlider.h"
#include "ui/PlayerToolBar.h"
#include "ui/SeekView.h"
#include "ui/TimeType.h"
#include "ui/UIActivityIndicatorView.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UIView.h"
#include "ui/UiTestSupport.h"

namespace zv {
namespace {

// These tests drive the widgets directly, through setters and synthetic events, and read the
// result back from getters, paint counts or grabbed pixels. The fixture asks for the Qt
// application before each test body, because no QWidget can be constructed without one. Clicks,
// labels and slider positions are checked straight after the call, while fades and repaints need
// the event loop pumped first. Within a test the steps build on each other's state, so their order
// matters; between tests only the application is shared.
class WidgetsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::uiApp(); }
};

// --- time formats ---

struct TimeCase {
    TimeType type;
    double seconds;
    const char* text;
    // Rows that leave this at 0 let the time alone choose the format. With 7300 here, 3 s is
    // written 0:00:03; with 3599 it stays 00:03.
    double longest = 0;  // the duration shown beside it
};

// Derives from TestWithParam and not from WidgetsTest, since formatting a number needs no Qt
// application.
class TimeFormat : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeFormat, WritesTheTimeAsTheToolbarShowsIt) {
    EXPECT_EQ(formatTime(GetParam().type, GetParam().seconds, GetParam().longest), GetParam().text);
}

// 59.9 stays 00:59 but 59.9999999 becomes 01:00: a time within rounding error of the next second
// counts as that second, while any larger fraction is dropped. The millisecond type writes two
// decimals, so 65.25 gives 01:05.25. The last argument names the cases by index, so a row inserted
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, TimeFormat,
    ::testing::Values(
        TimeCase{TimeType::minOrHour, 3599, "59:59"},
        TimeCase{TimeType::minOrHour, 3600, "1:00:00"},
        // whole seconds passed, for the time played and the duration alike
        TimeCase{TimeType::minOrHour, 3599.2, "59:59"}, TimeCase{TimeType::minOrHour, 0, "00:00"},
        TimeCase{TimeType::minOrHour, 0.1, "00:00"}, TimeCase{TimeType::minOrHour, 4.07, "00:04"},
        TimeCase{TimeType::minOrHour, 59.9, "00:59"},
        TimeCase{TimeType::minOrHour, 59.9999999, "01:00"}, TimeCase{TimeType::min, 7503, "125:03"},
        TimeCase{TimeType::hour, 7503, "2:05:03"}, TimeCase{TimeType::hour, 59, "0:00:59"},
        TimeCase{TimeType::millisecond, 65.25, "01:05.25"},
        TimeCase{TimeType::millisecond, 3600, "1:00:00.00"},
        TimeCase{TimeType::millisecond, 0.07, "00:00.07"},
        // not finite or below 0: written as 0, never "nan" or "-0"
        TimeCase{TimeType::min, std::numeric_limits<double>::quiet_NaN(), "00:00"},
        TimeCase{TimeType::millisecond, std::numeric_limits<double>::infinity(), "00:00.00"},
        TimeCase{TimeType::minOrHour, -0.4, "00:00"},
        // one format beside a duration of an hour or more
        TimeCase{TimeType::minOrHour, 3, "0:00:03", 7300},
        TimeCase{TimeType::minOrHour, 3, "00:03", 3599}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// --- buttons ---

TEST_F(WidgetsTest, ButtonShowsTheImageOfItsStateAndKeepsWhatIsShownWithoutAnEntry) {
    const UIImage play = UIImage::named("toolbar_ic_play");
    const UIImage pause = UIImage::named("toolbar_ic_pause");
    ASSERT_FALSE(play.isNull()) << "the icons are compiled in";

    // Expected images are held by pointer, so play and pause must outlive the table.
    struct Step {
        const char* what;
        std::function<void(UIButton&)> act;
        const UIImage* shown;
    };
    // A separate button without a selected image, so that selecting it has nothing to fall back on
    // except what is already shown.
    UIButton onlyNormal;
    onlyNormal.setImage(play, State::normal());
    onlyNormal.setSelected(true);
    EXPECT_EQ(onlyNormal.shownImage(), play) << "no selected entry: nothing changes";

    UIButton button;
    // All steps act on one button, each starting from the state the last one left. Storing an
    // image for a state that is not current changes nothing on screen: pause is stored in the
    // second step and appears only when the third selects the button.
    const Step steps[] = {
        {"normal image shows at once", [&](UIButton& b) { b.setImage(play, State::normal()); },
         &play},
        {"selected image waits for a refresh",
         [&](UIButton& b) { b.setImage(pause, State::selected()); }, &play},
        {"selecting shows it", [](UIButton& b) { b.setSelected(true); }, &pause},
        {"a normal image set while selected waits",
         [&](UIButton& b) { b.setImage(play, State::normal()); }, &pause},
        {"deselecting shows the normal one", [](UIButton& b) { b.setSelected(false); }, &play},
        {"disabling without a disabled entry keeps it", [](UIButton& b) { b.setUIEnabled(false); },
         &play},
    };
    for (const Step& step : steps) {
        step.act(button);
        EXPECT_EQ(button.shownImage(), *step.shown) << step.what;
    }
    button.setTitle("a", State::disabled());
    // The last step left the button disabled, and the title was stored after that. Enabling and
    // disabling again forces the state change that brings the title up.
    button.setUIEnabled(true);
    button.setUIEnabled(false);
    EXPECT_EQ(button.shownTitle(), "a");
}

TEST_F(WidgetsTest, ButtonPressPerformsEventOneElseFourAndPointerCrossingPerformsSix) {
    QObject target;
    std::vector<int> performed;
    UIButton button;
    button.resize(40, 40);
    // The event number is captured by value, because the returned handler outlives this call; the
    // list is captured by reference and is declared before the button that keeps the handlers.
    const auto record = [&](int event) {
        return [&performed, event](UIButton&) { performed.push_back(event); };
    };
    button.addTarget(&target, record(4), ControlEvent::event4);
    button.click();
    button.addTarget(&target, record(1), ControlEvent::event1);
    // Both events have a handler now, and only event 1 runs, so the list gains a 1 and no second
    // 4.
    button.click();
    button.addTarget(&target, record(6), ControlEvent::event6);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(performed, (std::vector<int>{4, 1, 6}));

    // Without event 1 a click falls back to event 4 again, which makes the next click a test of
    // event 4's target.
    button.removeTarget(ControlEvent::event1);
    {
        QObject gone;
        // Takes the place of the earlier event 4 handler, whose own target is still alive; if both
        // were kept, the click below would add a fourth entry.
        button.addTarget(&gone, record(4), ControlEvent::event4);
    }
    button.click();  // event 4's target died: nothing runs
    EXPECT_EQ(performed.size(), 3u);
}

// --- view accessors and animation ---

TEST_F(WidgetsTest, ContentModeKeepsOnlyTheModesWithALayout) {
    QWidget view;
    EXPECT_EQ(uiview::contentMode(view), ContentMode::scaleAspectFit);
    // Set away from the default first, so that an ignored mode can be told from one that resets to
    // scaleAspectFit.
    uiview::setContentMode(view, ContentMode::scaleAspectFill);
    uiview::setContentMode(view, ContentMode::redraw);  // 3 leaves it
    EXPECT_EQ(uiview::contentMode(view), ContentMode::scaleAspectFill);
    uiview::setContentMode(view, ContentMode::center);
    EXPECT_EQ(uiview::contentMode(view), ContentMode::scaleAspectFit) << "centre reads back as 1";
    EXPECT_FALSE(contentMode(13).has_value());
}

TEST_F(WidgetsTest, AnimateFadesAsOneGroupWithOneCompletionAndHidesAtZero) {
    QWidget parent;
    auto* a = new QWidget(&parent);
    auto* b = new QWidget(&parent);
    parent.show();
    int completions = 0;
    uiview::animate(
        0.05,
        [&] {
            uiview::setAlpha(*a, 0);
            uiview::setAlpha(*b, 0);
        },
        [&] { ++completions; });
    EXPECT_EQ(uiview::alpha(*a), 0) << "the getter gives the target at once";
    EXPECT_TRUE(a->isVisible()) << "still fading";
    ASSERT_TRUE(test::pumpUntil([&] { return completions > 0; }, 2000));
    // Time for a second completion to arrive, as it would if each of the two widgets reported its
    // own end.
    test::pumpFor(50);
    EXPECT_EQ(completions, 1);
    // At 0 the widget is hidden, not drawn transparent.
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // The effect used for fading is gone once the fade ends.
    EXPECT_EQ(a->graphicsEffect(), nullptr);

    uiview::animate(
        0, [&] { uiview::setAlpha(*a, 1); }, [&] { ++completions; });
    // Checked without pumping, so the completion must have run inside the animate call.
    EXPECT_EQ(completions, 2) << "nothing animated: the completion runs at once";
    EXPECT_TRUE(a->isVisible());
    // Hidden and alpha are kept apart: raising alpha to 1 does not undo an explicit hide.
    uiview::setHidden(*a, true);
    uiview::setAlpha(*a, 1);
    EXPECT_FALSE(a->isVisible()) << "hidden wins over alpha";
}

TEST_F(WidgetsTest, ActivityIndicatorTurnsUnderOneKeyUntilStopped) {
    UIActivityIndicatorView indicator(QRect(0, 0, 30, 30));
    // The 30 by 30 rectangle passed in does not decide the size.
    EXPECT_EQ(indicator.size(), QSize(110, 110));
    QVariantAnimation* first = indicator.animation("loading");
    ASSERT_NE(first, nullptr) << "turning from construction";
    // In Qt a loop count of -1 repeats until stopped; with the duration and end value below, that
    // is one full turn a second.
    EXPECT_EQ(first->loopCount(), -1);
    EXPECT_EQ(first->duration(), 1000);
    EXPECT_EQ(first->endValue().toDouble(), -360.0);
    indicator.startAnimating();
    // Looked up by key again, since starting anew may replace the animation that first points to.
    EXPECT_NE(indicator.animation("loading"), nullptr);
    indicator.stopAnimating();
    EXPECT_EQ(indicator.animation("loading"), nullptr);
}

TEST_F(WidgetsTest, SeekBadgeTurnsItsArrowOnlyWhenTheDirectionChanges) {
    SeekView badge;
    EXPECT_TRUE(uiview::isHidden(badge));
    badge.setSeekText("00:10", true);
    EXPECT_EQ(badge.arrowRotationDegrees(), 0);
    badge.setSeekText("00:09", false);
    // A second step backward must leave the arrow at -180; adding a half turn on each call would
    // bring it to -360.
    badge.setSeekText("00:08", false);
    EXPECT_EQ(badge.arrowRotationDegrees(), -180);
    EXPECT_EQ(badge.seekToLabel()->text(), "00:08");
    badge.setSeekText("00:09", true);
    EXPECT_EQ(badge.arrowRotationDegrees(), 0);
}

// --- toolbar ---

TEST_F(WidgetsTest, ToolbarRewritesLabelsOnlyForRealChanges) {
    PlayerToolBar bar;
    EXPECT_EQ(bar.timeLabel()->text(), "00:00 / 00:00");
    bar.setTotalTime(3600);
    bar.setCurrentTime(65.2);
    // One format for both, and whole seconds passed.
    EXPECT_EQ(bar.timeLabel()->text(), "0:01:05 / 1:00:00");
    EXPECT_EQ(bar.currentTimeLabel()->text(), "0:01:05");
    // The label drops the fraction, but the slider keeps it, so the knob can move within a second.
    EXPECT_FLOAT_EQ(bar.timeSlider()->floatValue(), 65.2f);
    EXPECT_FLOAT_EQ(bar.timeSlider()->maximumFloatValue(), 3600.0f);

    // The stored total becomes 0, yet the labels and the slider's maximum keep the last usable
    // duration.
    bar.setTotalTime(std::nan(""));
    EXPECT_EQ(bar.totalTime(), 0);
    EXPECT_EQ(bar.timeLabel()->text(), "0:01:05 / 1:00:00") << "NaN leaves the labels";
    EXPECT_FLOAT_EQ(bar.timeSlider()->maximumFloatValue(), 3600.0f);

    bar.setTimeType(TimeType::millisecond);
    // Rewritten from the stored 65.2 s with no new tick, which shows that the fraction was kept.
    EXPECT_EQ(bar.currentTimeLabel()->text(), "01:05.20");

    // Selected first so that reset has a state to undo, both in the flag and in the image shown.
    bar.playButton()->setSelected(true);
    bar.reset();
    EXPECT_EQ(bar.currentTime(), 0);
    EXPECT_FALSE(bar.playButton()->isSelected());
    EXPECT_EQ(bar.playButton()->shownImage(), UIImage::named("toolbar_ic_play"));
    EXPECT_FALSE(bar.timeSlider()->isPlayable());
}

TEST_F(WidgetsTest, HalfSecondTicksRepaintNeitherAnUnchangedLabelNorAStillKnob) {
    QWidget window;
    // Declared after its parent so that it is destroyed first; in the other order the window would
    // delete a child living on the stack.
    PlayerToolBar bar(QRect(0, 0, 600, PlayerToolBar::kHeight), &window);
    bar.addArrangedSubview(bar.timeLabel());
    OrvSlider* slider = bar.timeSlider();
    slider->setParent(&window);
    slider->setGeometry(0, 60, 600, 30);
    slider->show();
    window.resize(600, 100);
    window.show();
    // At 7200 s over some 600 pixels, a second is about 0.08 pixel: 10.1 s moves the knob by
    // nearly one, the next half second by about 0.04.
    bar.setTotalTime(2 * 3600);
    // Lets the first paints and the new maximum settle, so that the count taken next is a steady
    // baseline.
    test::pumpFor(50);
    const int64_t paints = slider->paints();
    const QString label = bar.timeLabel()->text();
    // Two ticks inside one second, a knob that moves far less than a pixel on a 2 h movie.
    bar.setCurrentTime(10.1);
    bar.setCurrentTime(10.6);
    test::pumpFor(50);
    const int64_t afterTwo = slider->paints();
    bar.setCurrentTime(3600);
    test::pumpFor(50);
    EXPECT_EQ(afterTwo, paints + 1) << "the first tick moved the knob from 0; the second did not";
    EXPECT_GT(slider->paints(), afterTwo) << "a real move repaints";
    EXPECT_NE(label, bar.timeLabel()->text());
}

// --- time slider ---

class SliderRecorder : public OrvSliderDelegate {
  public:
    // Keeps every report in order, so a test can check how many came as well as what they said.
    void sliderEvent(int event, float value) override { events.emplace_back(event, value); }
    std::vector<std::pair<int, float>> events;
};

TEST_F(WidgetsTest, SliderReportsOnlyOnReleaseAndAPressOnTheTrackMovesTheKnobThere) {
    OrvSlider slider(QRect(0, 0, 212, 30), nullptr);
    auto recorder = std::make_shared<SliderRecorder>();
    slider.setDelegate(recorder);
    // The track is 200 pixels long, so a maximum of 200 makes one pixel one second: x = 106 means
    // 100 s and x = 156 means 150 s.
    slider.setMaximumFloatValue(200);
    slider.show();
    // Track from x = 6 to 206: x = 106 is the middle.
    test::sendMouse(slider, QEvent::MouseButtonPress, QPointF(106, 15));
    EXPECT_TRUE(recorder->events.empty()) << "no report while held";
    EXPECT_NEAR(slider.sliderPosition(), 100 * OrvSlider::kStepsPerSecond, 1000);
    slider.setFloatValue(5);  // a playback tick while held
    test::sendMouse(slider, QEvent::MouseMove, QPointF(156, 15));
    EXPECT_TRUE(recorder->events.empty());
    test::sendMouse(slider, QEvent::MouseButtonRelease, QPointF(156, 15));
    ASSERT_EQ(recorder->events.size(), 1u);
    EXPECT_EQ(recorder->events[0].first, 1);
    EXPECT_NEAR(recorder->events[0].second, 150, 1);
    EXPECT_NEAR(slider.floatValue(), 150, 1) << "the tick while held did not move the knob";

    // Built by hand and not through sendWheel, because the test has to read the accepted flag
    // after delivery.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
    EXPECT_FALSE(wheel.isAccepted()) << "the wheel goes to the player view";
    EXPECT_NEAR(slider.floatValue(), 150, 1);
}

// Chapter marks and the A-B loop drawn over the track, and the chapter's name in the tooltip.
TEST_F(WidgetsTest, SliderMarksChaptersAndTheLoopAndNamesTheChapterUnderThePointer) {
    OrvSlider slider(QRect(0, 0, 412, 30), nullptr);
    slider.setMaximumFloatValue(12);
    slider.setFloatValue(12);  // the knob out of the way, at the end
    EXPECT_EQ(slider.chapterTipAt(100), QString()) << "no chapters, no tip";
    // The third chapter has no name, so its tip falls back to its position among the chapters,
    // 3/3.
    slider.setChapters({{0, 4, "Anfang"}, {4, 8, "Mitte"}, {8, 12, ""}});
    const std::pair<double, const char*> tips[] = {
        {1, "Anfang"}, {4.5, "Mitte"}, {7.9, "Mitte"}, {10, "3/3"}};
    for (const auto& [seconds, tip] : tips)
        EXPECT_EQ(slider.chapterTipAt(slider.pixelOfSeconds(seconds)), QString::fromUtf8(tip))
            << seconds;
    // Above the track's line (y 13.5 to 16.5) only the marks and the loop's band are drawn.
    const auto alphaAt = [&](double seconds, int y) {
        // Each call grabs the slider afresh, so a change shows without pumping; a pixel nothing
        // was drawn on has alpha 0.
        return slider.grab().toImage().pixelColor(int(slider.pixelOfSeconds(seconds)), y);
    };
    EXPECT_GT(alphaAt(4, 11).alpha(), 150) << "a mark where a chapter begins";
    EXPECT_GT(alphaAt(8, 11).alpha(), 150);
    EXPECT_EQ(alphaAt(6, 11).alpha(), 0) << "none between";
    EXPECT_EQ(alphaAt(0, 11).alpha(), 0) << "none at the film's start";
    // Much red and little blue at a fair opacity tells the loop's colour from an empty pixel.
    const auto yellow = [](QColor c) { return c.alpha() > 100 && c.red() > 200 && c.blue() < 60; };
    EXPECT_FALSE(yellow(alphaAt(2.5, 12)));
    slider.setLoop(2.0, std::nullopt);
    EXPECT_TRUE(yellow(alphaAt(2.0, 12))) << "the start alone";
    EXPECT_FALSE(yellow(alphaAt(2.5, 12)));
    // The pixel at 2.5 s is read in every loop state: empty with no loop and with a start alone,
    // yellow inside 2 to 3, empty again once cleared. 3.5 s checks that the band stops at its end.
    slider.setLoop(2.0, 3.0);
    EXPECT_TRUE(yellow(alphaAt(2.5, 12))) << "the band";
    EXPECT_FALSE(yellow(alphaAt(3.5, 12)));
    slider.setLoop(std::nullopt, std::nullopt);
    EXPECT_FALSE(yellow(alphaAt(2.5, 12))) << "cleared";
}

}  // namespace
}  // namespace zv

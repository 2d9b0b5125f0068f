// The player views against a scripted player, a fake application and a hand-moved clock.
#include <gtest/gtest.h>

#include <QScreen>

#include "platform/dispatch/NotificationCenter.h"
#include "player/FakePlayer.h"
#include "ui/BadgeView.h"
#include "ui/InputConf.h"
#include "ui/LayerContainerView.h"
#include "ui/MacVideoPlayerView.h"
#include "ui/MusicView.h"
#include "ui/OrvSlider.h"
#include "ui/PlayerHost.h"
#include "ui/SeekView.h"
#include "ui/ShortcutsOverlay.h"
#include "ui/UIActivityIndicatorView.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UIView.h"
#include "ui/UiTestSupport.h"

namespace zv {
namespace {

using test::FakePlayer;
using S = OrvPlayerState;

class FakeHost : public PlayerHost {
  public:
    bool isMovieFileSaving() const override { return saving; }
    void saveMovie(VideoPlayerView&) override { ++saves; }
    void saveMoviePart(VideoPlayerView&, double start, double end) override {
        partSaves.emplace_back(start, end);
    }
    bool browse(VideoPlayerView&) override {
        ++browses;
        return browseOpens;
    }
    void toggleFullScreen(QWidget&) override { ++fullScreenToggles; }
    void restartAfterEnd(PlayerView&) override { ++restarts; }
    bool isReplaying() const override { return replaying; }
    void reportPlayerError(PlayerView&, const ErrorPtr& error) override { errors.push_back(error); }
    std::string localizedString(const std::string& key) override {
        // The badges' texts carry their value; the English table's wording shows it.
        if (key == "Badge.volume") return "Volume %1 %";
        if (key == "Badge.muted") return "Muted";
        if (key == "Badge.rate") return "Speed %1×";
        if (key == "Badge.chapter") return "%1/%2: %3";
        if (key == "Badge.chapterNumber") return "Chapter %1/%2";
        if (key == "Badge.loopStart") return "Loop from %1";
        if (key == "Badge.loopSet") return "Loop %1 – %2";
        return "text of " + key;
    }
    void showMessage(const std::string& text) override { messages.push_back(text); }

    bool saving = false;
    bool replaying = false;
    bool browseOpens = false;  // what the panel does: open a file, or be cancelled
    int saves = 0, browses = 0, fullScreenToggles = 0, restarts = 0;
    std::vector<ErrorPtr> errors;
    std::vector<std::string> messages;
    std::vector<std::pair<double, double>> partSaves;
};

class PlayerViewsTest : public ::testing::Test {
  protected:
    // Host, player type and hand-moved clock are in place before a test opens a film. The list of
    // made players is static and outlives a test, hence the clear(). Delays handed to the
    // scheduler now run on clock, while fades and window events still need real time.
    void SetUp() override {
        test::uiApp();
        FakePlayer::registerTypes();
        FakePlayer::made().clear();
        OrvPlayerManager::setFirstPlayerType("FakeA");
        OrvPlayerManager::setSecondPlayerType(std::nullopt);
        PlayerHost::setShared(host);
        window = std::make_unique<QWidget>();
        window->resize(640, 360);
        view = new MacVideoPlayerView(window.get());
        view->setGeometry(0, 0, 640, 360);
        view->setDelayScheduler(clock.scheduler());
        window->show();
        // The window is mapped and its first events are through before a test starts.
        test::pumpFor(100);
    }
    void TearDown() override {
        // Destroys the view with its window while the shared host is still set, so that a call
        // from the view on its way out has a host to go to. The player type is global and goes
        // back to the system player for later tests.
        window.reset();
        PlayerHost::setShared(nullptr);
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
    }

    // Opens a 100 s movie and lets it play.
    FakePlayer& openAndPlay() {
        auto options = std::make_shared<OrvOptions>();
        options->isAutoPlay = true;
        view->setUrl("file:///movie_f.mp4", options);
        // The view makes its player inside setUrl(), so the newest entry belongs to this film.
        // Opening and becoming playable are two steps of the script; after both, the layer is in
        // bufferFinished, the state of a film that plays.
        FakePlayer& p = *FakePlayer::made().back();
        p.open();
        p.setLoad(MediaLoadState::playable);
        return p;
    }
    bool controlsVisible() const {
        // isVisibleTo looks at the hidden flags up to the view, whether or not the window is on
        // screen. Opacity plays no part, so let a fade finish with settle() before asking.
        return view->bottomMaskView().isVisibleTo(view) && view->topMaskView().isVisibleTo(view);
    }
    // Lets a fade finish.
    void settle() { test::pumpFor(int(VideoPlayerView::kFadeSeconds * 1000) + 150); }
    PlayerToolBar& bar() const { return view->toolBar(); }

    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    test::ManualClock clock;
    std::unique_ptr<QWidget> window;
    MacVideoPlayerView* view = nullptr;
};

// The five seconds count from the last pointer move. Opened at 0, moved at 4.9, checked at 9.8 and
// 10.0: the controls still stand 4.9 s after the move and are gone 5.1 s after it. Without the
// re-arm they would have gone at 5.0.
TEST_F(PlayerViewsTest, ControlsHideFiveSecondsIntoPlaybackAndStayWhilePaused) {
    FakePlayer& p = openAndPlay();
    EXPECT_EQ(view->playerLayer().state(), S::bufferFinished);
    EXPECT_TRUE(bar().playButton()->isSelected());
    EXPECT_TRUE(view->isMaskShow());
    clock.advance(4.9);
    EXPECT_TRUE(view->isMaskShow());
    test::sendMouse(*view, QEvent::MouseMove, QPointF(100, 100), Qt::NoButton);  // re-arms
    clock.advance(4.9);
    EXPECT_TRUE(view->isMaskShow()) << "the pointer moved 4.9 s ago";
    clock.advance(0.2);
    EXPECT_FALSE(view->isMaskShow());
    settle();
    EXPECT_FALSE(controlsVisible()) << "hidden controls are hidden widgets";
    EXPECT_EQ(view->topMaskView().graphicsEffect(), nullptr);

    view->pause();
    EXPECT_EQ(p.pauseCalls, 1);
    EXPECT_TRUE(view->isMaskShow());
    clock.advance(60);
    EXPECT_TRUE(view->isMaskShow()) << "paused: nothing hides them";
    settle();
    EXPECT_TRUE(controlsVisible());
    EXPECT_TRUE(view->replayButton().isVisibleTo(view));
}

// Counts the times a widget is shown and hidden on screen.
class VisibilityEvents : public QObject {
  public:
    explicit VisibilityEvents(QWidget& widget) { widget.installEventFilter(this); }
    int shows = 0, hides = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shows;
        if (event->type() == QEvent::Hide) ++hides;
        return false;
    }
};

// The loading indicator comes once buffering has lasted a moment, turning, in the middle of the
// picture with nothing over it, and goes as soon as the film plays, pauses or fails; buffering
// shorter than the moment shows nothing.
TEST_F(PlayerViewsTest, LoadingIndicatorShowsWhileBufferingLastsAMoment) {
    const double moment = VideoPlayerView::kLoadingIndicatorDelaySeconds;
    auto& indicator = view->loadingIndector();
    auto shown = [&] {
        // What the user sees: on screen, turning, and the topmost thing at the view's middle.
        const bool onTop = indicator.isAncestorOf(view->childAt(view->rect().center()));
        return indicator.isVisible() && onTop && indicator.animation("loading") != nullptr;
    };
    auto gone = [&] { return !indicator.isVisible() && !indicator.animation("loading"); };
    auto open = [&] {
        auto options = std::make_shared<OrvOptions>();
        options->isAutoPlay = true;
        view->setUrl("file:///movie_f.mp4", options);
        return FakePlayer::made().back();
    };
    struct Case {
        const char* what;
        // Leads to buffering; the player then plays, pauses or fails in `end`.
        std::function<std::shared_ptr<FakePlayer>()> start;
        std::function<void(FakePlayer&)> end;
    };
    const Case cases[] = {
        {"opening, then playing", open,
         [](FakePlayer& p) {
             p.open();
             p.setLoad(MediaLoadState::playable);
         }},
        {"a stall while playing, then playing on",
         [&] {
             FakePlayer& p = openAndPlay();
             p.setLoad(MediaLoadState::loading);
             return FakePlayer::made().back();
         },
         [](FakePlayer& p) { p.setLoad(MediaLoadState::playable); }},
        {"a stall, then paused",
         [&] {
             openAndPlay().setLoad(MediaLoadState::loading);
             return FakePlayer::made().back();
         },
         [&](FakePlayer&) { view->pause(); }},
        {"opening, then failing", open,
         [](FakePlayer& p) { p.finish(makeError(OrvPlayerErrorCode::formatOpenInput)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisibilityEvents events(indicator);
        auto player = c.start();
        ASSERT_EQ(view->playerLayer().state(), S::buffering);
        clock.advance(moment * 0.8);
        EXPECT_TRUE(gone()) << "not yet a moment";
        clock.advance(moment * 0.4);
        EXPECT_TRUE(shown());
        EXPECT_EQ(events.shows, 1);
        c.end(*player);
        EXPECT_NE(view->playerLayer().state(), S::buffering);
        EXPECT_TRUE(gone());
        EXPECT_EQ(events.hides, 1);
        clock.advance(60);
        EXPECT_EQ(events.shows, 1) << "nothing shows it again";
    }

    // Buffering shorter than the moment, at open and in a stall: nothing flickers.
    VisibilityEvents events(indicator);
    auto player = open();
    clock.advance(moment * 0.8);
    player->open();
    player->setLoad(MediaLoadState::playable);
    player->setLoad(MediaLoadState::loading);
    clock.advance(moment * 0.8);
    player->setLoad(MediaLoadState::playable);
    clock.advance(60);
    EXPECT_EQ(events.shows, 0);
    EXPECT_TRUE(gone());
}

// On the real clock: the indicator's showing is waited for as it happens on screen, and its
// going once the film plays.
TEST_F(PlayerViewsTest, LoadingIndicatorComesAndGoesOnTheRealClock) {
    view->setDelayScheduler(mainThreadDelayScheduler());
    auto& indicator = view->loadingIndector();
    VisibilityEvents events(indicator);
    auto options = std::make_shared<OrvOptions>();
    options->isAutoPlay = true;
    view->setUrl("file:///movie_f.mp4", options);
    ASSERT_TRUE(test::pumpUntil([&] { return events.shows == 1; })) << "never shown";
    EXPECT_TRUE(indicator.isVisible());
    EXPECT_NE(indicator.animation("loading"), nullptr);
    FakePlayer& p = *FakePlayer::made().back();
    p.open();
    p.setLoad(MediaLoadState::playable);
    ASSERT_TRUE(test::pumpUntil([&] { return events.hides == 1; })) << "never hidden";
    EXPECT_FALSE(indicator.isVisible());
    EXPECT_EQ(indicator.animation("loading"), nullptr);
}

TEST_F(PlayerViewsTest, PlayButtonPausesWhenSelectedAndReportsPause) {
    struct Recorder : PlayerControllerDelegate {
        void playerStateDidChange(PlayerView&, OrvPlayerState) override {}
        void playerTimeDidChange(PlayerView&, double, double) override {}
        void playerDidFinish(PlayerView&, ErrorPtr) override {}
        void playerMaskDidShow(PlayerView&, bool shown) override { masks.push_back(shown); }
        void playerDidPressButton(PlayerView&, PlayerButtonType t) override {
            pressed.push_back(t);
        }
        void playerBufferDidChange(PlayerView&, int, double) override {}
        std::vector<PlayerButtonType> pressed;
        std::vector<bool> masks;
    };
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    FakePlayer& p = openAndPlay();
    // Space acts like the play button, whose selected state chooses the action: it is selected
    // while the film plays, so the first press reports pause and the second, from paused, play.
    test::sendKey(*view, Qt::Key_Space, " ");
    EXPECT_EQ(p.pauseCalls, 1);
    EXPECT_EQ(view->playerLayer().state(), S::paused);
    test::sendKey(*view, Qt::Key_Space, " ");
    EXPECT_EQ(view->playerLayer().state(), S::bufferFinished);
    EXPECT_EQ(recorder->pressed,
              (std::vector<PlayerButtonType>{PlayerButtonType::pause, PlayerButtonType::play}));
    EXPECT_FALSE(recorder->masks.empty());
}

// A finish without an error is a normal end and goes to the host as a restart; one with an error
// goes to errors, and the restart count has to stay. FakeHost does not reopen the film, so the
// click after the first end still finds it there.
TEST_F(PlayerViewsTest, EndOfPlayRestartsThroughTheApplicationButAnErrorDoesNot) {
    FakePlayer& p = openAndPlay();
    p.finish();
    EXPECT_EQ(view->playerLayer().state(), S::playedToTheEnd);
    EXPECT_EQ(host->restarts, 1);
    EXPECT_TRUE(view->replayButton().isSelected());
    EXPECT_EQ(view->replayButton().shownImage(), UIImage::named("OrvPlayer_replay"));

    // Play after the end starts from the beginning.
    bar().playButton()->click();
    ASSERT_FALSE(p.seeks.empty());
    EXPECT_EQ(p.seeks.back(), 0);

    // Any sender's "FinishNotify" restarts, as the layer's does.
    platform::NotificationCenter::defaultCenter().post(OrvPlayerLayer::kFinishNotify, nullptr);
    EXPECT_EQ(host->restarts, 2);

    FakePlayer& q = openAndPlay();
    auto error =
        std::make_shared<const platform::Error>(platform::Error{"OrvPlayerErrorDomain", 1});
    q.finish(error);
    EXPECT_EQ(view->playerLayer().state(), S::error);
    EXPECT_EQ(host->restarts, 2) << "a failed file is not reopened";
    ASSERT_EQ(host->errors.size(), 1u);
    EXPECT_EQ(host->errors[0], error);
    EXPECT_TRUE(view->isMaskShow());
    EXPECT_FALSE(uiview::isHidden(view->replayButton()));
    EXPECT_FALSE(view->replayButton().isSelected()) << "the centre button offers play";
    clock.advance(60);
    EXPECT_TRUE(view->isMaskShow());
}

// The steps build on each other. The first save leaves the film paused; with saving set, the same
// button has to show a message instead of starting a second save, so saves stays at 1.
TEST_F(PlayerViewsTest, ButtonsReachTheApplication) {
    openAndPlay();
    bar().fullscreenButton()->click();
    EXPECT_EQ(host->fullScreenToggles, 1);
    bar().downButton()->click();
    EXPECT_EQ(host->saves, 1);
    EXPECT_EQ(view->playerLayer().state(), S::paused) << "saving pauses first";
    host->saving = true;
    bar().downButton()->click();
    EXPECT_EQ(host->saves, 1);
    EXPECT_EQ(host->messages, (std::vector<std::string>{"text of file.save"}));
    bar().browserButton()->click();
    EXPECT_EQ(host->browses, 1);
    test::sendKey(*view, Qt::Key_F, "f");
    EXPECT_EQ(host->fullScreenToggles, 2);
}

// The view pauses before it calls browse() and lets the answer decide what follows. Playing and
// cancelled: play again. Paused and cancelled: stay paused, so the state from before its own pause
// has to be remembered. Playing and opened: stay paused.
TEST_F(PlayerViewsTest, BrowseCancelledLeavesTheFilmAsItWas) {
    FakePlayer& p = openAndPlay();
    bar().browserButton()->click();
    EXPECT_EQ(host->browses, 1);
    EXPECT_EQ(p.pauseCalls, 1) << "the panel opens over a paused film";
    EXPECT_EQ(view->playerLayer().state(), S::bufferFinished) << "and it plays on after";
    EXPECT_TRUE(bar().playButton()->isSelected());

    view->pause();
    bar().browserButton()->click();
    EXPECT_EQ(view->playerLayer().state(), S::paused) << "a paused film stays paused";

    view->play();
    host->browseOpens = true;
    bar().browserButton()->click();
    EXPECT_EQ(view->playerLayer().state(), S::paused) << "another file opened: the old one waits";
}

// Every way the sound or the rate changes answers in the badge at the top right, which goes a
// second after its last change.
TEST_F(PlayerViewsTest, VolumeMuteAndRateChangesShowABadgeThatGoesAfterASecond) {
    FakePlayer& p = openAndPlay();
    p.volume = 0.5f;
    BadgeView& badge = view->badgeView();
    EXPECT_FALSE(badge.isVisibleTo(view));
    platform::RemoteCommandEvent rate;
    rate.command = platform::RemoteCommand::changePlaybackRate;
    rate.playbackRate = 1.5f;
    // One change and the badge it has to bring up. The steps share one player and build on each
    // other: 50 % plus 5 is 55, muting keeps that level, a key down gives 50 and a wheel notch,
    // worth 10, gives 60.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* badge;
    };
    const Step steps[] = {
        {"up key", [&] { test::sendKey(*view, Qt::Key_Up); }, "Volume 55 %"},
        {"m key", [&] { test::sendKey(*view, Qt::Key_M, "m"); }, "Muted"},
        {"m again", [&] { test::sendKey(*view, Qt::Key_M, "m"); }, "Volume 55 %"},
        {"down key", [&] { test::sendKey(*view, Qt::Key_Down); }, "Volume 50 %"},
        {"wheel up, once the gesture ends",
         [&] {
             // The wheel sets the volume when its gesture ends, so the clock has to pass the quiet
             // gap before there is a new badge to look at.
             test::sendWheel(*view, QPoint(0, 120));
             clock.advance(WheelGesture::kQuietGapSeconds);
         },
         "Volume 60 %"},
        {"the desktop's rate command", [&] { view->playerLayer().remoteCommandAction(rate); },
         "Speed 1.5×"},
        {"a note of the application", [&] { view->showBadge("Resumed at 12:34"); },
         "Resumed at 12:34"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(badge.isVisibleTo(view));
        EXPECT_EQ(badge.text(), QString::fromUtf8(step.badge));
        // right() is the last pixel inside the rectangle, one less than x plus width, hence the
        // extra 1: in a view 640 wide the badge ends at 639 less the margin.
        EXPECT_EQ(badge.geometry().right(), view->width() - 1 - VideoPlayerView::kBadgeMargin);
        EXPECT_EQ(badge.y(), VideoPlayerView::kBadgeMargin);
        EXPECT_GE(badge.width(), QFontMetrics(badge.font()).horizontalAdvance(badge.text()));
        // Stops at nine tenths of the badge's time, so it is still up at the next change. If a
        // change did not start the time again, the badge would go a tenth into the next step and
        // the check below would fail.
        clock.advance(VideoPlayerView::kBadgeSeconds * 0.9);
        EXPECT_TRUE(badge.isVisibleTo(view)) << "still there just before the second is out";
    }
    // Each change started the second again; the last one runs out now.
    clock.advance(VideoPlayerView::kBadgeSeconds * 0.2);
    EXPECT_FALSE(badge.isVisibleTo(view));
    EXPECT_FLOAT_EQ(p.rate, 1.5f);
    EXPECT_NEAR(p.volume, 0.6f, 1e-5);
}

// Frame steps, chapters and the A-B loop from their keys, one after another on one film: what
// each does to the player and the badge it shows (keys whose badge is empty show none).
TEST_F(PlayerViewsTest, StepChapterAndLoopKeysActAndSayWhatTheyDid) {
    FakePlayer& p = openAndPlay();
    p.playback = MediaPlaybackState::playing;
    p.figures.framesPerSecond = 25;
    p.chapterList = {{0, 4, "Anfang"}, {4, 8, "Mitte"}, {8, 100, ""}};
    BadgeView& badge = view->badgeView();
    const QString dot = QLocale().decimalPoint();
    const auto clockText = [&](const char* seconds, const char* hundredths) {
        return QString::fromLatin1(seconds) + dot + QString::fromLatin1(hundredths);
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char* what;
        double at;  // the player's position when the key comes
        int key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
        std::optional<double> seek;  // where it seeks; none: nowhere
        QString badge;               // empty: the badge stays hidden
    };
    // . and , step, pausing first, and need no badge: the picture shows what they did.
    p.time = 10;
    test::sendKey(*view, Qt::Key_Period, ".");
    EXPECT_EQ(view->playerLayer().state(), S::paused) << "a step pauses";
    test::sendKey(*view, Qt::Key_Comma, ",");
    EXPECT_EQ(p.steps, (std::vector<int>{1, -1}));
    EXPECT_DOUBLE_EQ(p.time, 10);
    EXPECT_FALSE(badge.isVisibleTo(view));
    const std::vector<Case> cases = {
        {"Shift+N from the first chapter", 2, Qt::Key_N, "N", shift, 4, "2/3: Mitte"},
        {"Shift+N into an untitled one", 5, Qt::Key_N, "N", shift, 8, "Chapter 3/3"},
        {"Shift+N in the last chapter", 9, Qt::Key_N, "N", shift, {}, "Chapter 3/3"},
        {"Shift+P just after a start", 9, Qt::Key_P, "P", shift, 4, "2/3: Mitte"},
        {"Shift+P well into a chapter", 7.5, Qt::Key_P, "P", shift, 4, "2/3: Mitte"},
        {"Shift+P in the first chapter", 0.5, Qt::Key_P, "P", shift, 0, "1/3: Anfang"},
        {"l sets the start", 1, Qt::Key_L, "l", {}, {}, "Loop from " + clockText("00:01", "00")},
        {"l under a picture later", 1.03, Qt::Key_L, "l", {}, {}, "text of Badge.loopTooShort"},
        {"Shift+L is not the A-B loop", 2, Qt::Key_L, "L", shift, {}, {}},
        {"l after a seek back: the end is the later point",
         0.5,
         Qt::Key_L,
         "l",
         {},
         {},
         "Loop " + clockText("00:00", "50") + " – " + clockText("00:01", "00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.advance(VideoPlayerView::kBadgeSeconds * 2);  // the badge before has gone
        p.time = c.at;
        const size_t seeks = p.seeks.size();
        test::sendKey(*view, c.key, QString::fromLatin1(c.text), c.modifiers);
        if (c.seek) {
            ASSERT_EQ(p.seeks.size(), seeks + 1);
            EXPECT_DOUBLE_EQ(p.seeks.back(), *c.seek);
            p.completeSeek();
        } else {
            EXPECT_EQ(p.seeks.size(), seeks);
        }
        EXPECT_EQ(badge.isVisibleTo(view), !c.badge.isEmpty());
        if (!c.badge.isEmpty()) {
            EXPECT_EQ(badge.text(), c.badge);
        }
    }
    ASSERT_TRUE(view->loopStart() && view->loopEnd());
    EXPECT_DOUBLE_EQ(*view->loopStart(), 0.5);
    EXPECT_DOUBLE_EQ(*view->loopEnd(), 1.0);

    // Playing on, the loop goes back to its start once playback reaches its end, and again.
    view->play();
    for (int pass = 0; pass < 2; ++pass) {
        p.time = 0.9;
        clock.advance(VideoPlayerView::kLoopCheckSeconds * 3);
        const size_t seeks = p.seeks.size();
        p.time = 1.01;
        clock.advance(VideoPlayerView::kLoopCheckSeconds * 3);
        ASSERT_EQ(p.seeks.size(), seeks + 1) << "pass " << pass;
        EXPECT_DOUBLE_EQ(p.seeks.back(), 0.5);
        p.completeSeek();
    }
    // Ctrl+Shift+S saves the loop's part, paused first.
    const int pauses = p.pauseCalls;
    test::sendKey(*view, Qt::Key_S, "S", ctrlShift);
    ASSERT_EQ(host->partSaves.size(), 1u);
    EXPECT_EQ(host->partSaves[0], std::make_pair(0.5, 1.0));
    EXPECT_GT(p.pauseCalls, pauses);
    // A third l clears it: playing past the end goes on.
    test::sendKey(*view, Qt::Key_L, "l");
    EXPECT_EQ(badge.text(), "text of Badge.loopCleared");
    EXPECT_FALSE(view->loopStart());
    view->play();
    p.time = 2;
    const size_t seeks = p.seeks.size();
    clock.advance(VideoPlayerView::kLoopCheckSeconds * 3);
    EXPECT_EQ(p.seeks.size(), seeks);
    // Without a loop there is no part to save; without chapters none to go to.
    test::sendKey(*view, Qt::Key_S, "S", ctrlShift);
    EXPECT_EQ(badge.text(), "text of Badge.noLoop");
    EXPECT_EQ(host->partSaves.size(), 1u);
    p.chapterList.clear();
    for (int key : {Qt::Key_N, Qt::Key_P}) {
        test::sendKey(*view, key, {}, shift);
        EXPECT_EQ(badge.text(), "text of Badge.noChapters");
    }
    EXPECT_EQ(p.seeks.size(), seeks);
}

// While a loop is set the save button asks what to save: the whole film or the loop's part; the
// loop goes with the film when another one opens.
TEST_F(PlayerViewsTest, TheSaveButtonOffersTheLoopsPartWhileOneIsSet) {
    FakePlayer& p = openAndPlay();
    UIButton& down = *bar().downButton();
    view->onButtonPressed(down);
    EXPECT_EQ(host->saves, 1) << "no loop: the copy at once";
    EXPECT_EQ(view->saveMenu(), nullptr);
    p.time = 10;
    view->setLoopPoint();
    p.time = 12.5;
    view->setLoopPoint();
    view->onButtonPressed(down);
    ASSERT_NE(view->saveMenu(), nullptr);
    EXPECT_EQ(host->saves, 1);
    const auto actions = view->saveMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "text of Save.copy");
    EXPECT_EQ(actions[1]->text(), "text of Save.part");
    actions[1]->trigger();
    ASSERT_EQ(host->partSaves.size(), 1u);
    EXPECT_EQ(host->partSaves[0], std::make_pair(10.0, 12.5));
    EXPECT_EQ(p.playback, MediaPlaybackState::paused);
    view->onButtonPressed(down);
    ASSERT_NE(view->saveMenu(), nullptr);
    view->saveMenu()->actions()[0]->trigger();
    EXPECT_EQ(host->saves, 2);
    view->saveMenu()->close();

    view->setUrl("file:///other_f.mp4", std::make_shared<OrvOptions>());
    EXPECT_FALSE(view->loopStart());
    view->onButtonPressed(down);
    EXPECT_EQ(host->saves, 3);
}

TEST_F(PlayerViewsTest, MusicShowsTheCoverInItsShapeWithTitleAndArtistBeside) {
    window->resize(460, 150);
    view->setGeometry(0, 0, 460, 150);
    test::pumpFor(20);
    MusicView& music = view->musicView();
    EXPECT_FALSE(view->isShowingMusic());

    // A 3:1 cover: as wide as the square at the left, a third as high, centred; dark around it.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(QColor(200, 40, 40));
    view->showMusic(MusicInfo{"Grüße aus Köln", "Anna Müller", wide});
    EXPECT_TRUE(view->isShowingMusic());
    EXPECT_TRUE(music.isVisibleTo(view));
    EXPECT_FALSE(view->playerLayer().isVisibleTo(view)) << "no video under the music";
    EXPECT_EQ(music.geometry(), view->rect());
    // The cover is 150 wide and 150 / 3 = 50 high; the 100 rows left over are split evenly, so it
    // starts at y 50.
    EXPECT_EQ(music.coverRect(), QRect(0, 50, 150, 50));
    const QImage shot = music.grab().toImage();
    // The cover fills rows 50 to 99. Row 75 lies inside it, rows 20 and 130 in the dark above and
    // below; a stretched cover would be red in all three.
    EXPECT_EQ(shot.pixelColor(75, 75), QColor(200, 40, 40));
    EXPECT_EQ(shot.pixelColor(75, 20), QColor(Qt::black)) << "the cover is not stretched";
    EXPECT_EQ(shot.pixelColor(75, 130), QColor(Qt::black));
    EXPECT_EQ(music.shownTitle(), "Grüße aus Köln");
    EXPECT_EQ(music.shownArtist(), "Anna Müller");
    // Some of the title's pixels are white, drawn right of the cover.
    bool lettered = false;
    // Scans the title's band right of the square and stops at the first bright pixel. The cover's
    // red has a lightness of 120, so it could not pass for lettering.
    for (int x = 150; x < 460 && !lettered; ++x)
        for (int y = MusicView::kTitleTop; y < MusicView::kArtistTop && !lettered; ++y)
            lettered = shot.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(lettered);

    // Without a cover our note takes the square's middle; a long title is shortened to fit.
    const QString longTitle(200, QChar(u'x'));
    view->showMusic(MusicInfo{longTitle, {}, {}});
    EXPECT_EQ(music.coverRect().center(), QRect(0, 0, 150, 150).center());
    EXPECT_LT(music.coverRect().width(), 150);
    // U+2026 is the ellipsis: 200 letters do not fit beside the square, so the shortened title has
    // to end with it.
    EXPECT_TRUE(music.shownTitle().endsWith(QChar(0x2026)));
    const QImage note = music.grab().toImage();
    int notePixels = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x) notePixels += note.pixelColor(x, y).lightness() > 100;
    EXPECT_GT(notePixels, 300) << "the note shows";

    // A film afterwards: the video is back, the music gone.
    view->showMusic(std::nullopt);
    EXPECT_FALSE(music.isVisibleTo(view));
    EXPECT_TRUE(view->playerLayer().isVisibleTo(view));
}

TEST_F(PlayerViewsTest, SliderReleaseSeeksAndAValueChangeOnlyMovesTheLabels) {
    FakePlayer& p = openAndPlay();
    // The first argument is the slider's event: 0 begins a slide, 3 reports a new value and 1 ends
    // the slide, as the checks after each call show.
    view->sliderEvent(0, 0);
    EXPECT_TRUE(view->isSliderSliding());
    view->layerTimeChanged(view->playerLayer(), 5, 100);
    view->sliderEvent(3, 42);
    EXPECT_EQ(bar().currentTime(), 42) << "ticks wait while the user slides";
    EXPECT_TRUE(p.seeks.empty());
    view->sliderEvent(1, 42);
    ASSERT_EQ(p.seeks.size(), 1u);
    EXPECT_EQ(p.seeks[0], 42);
    EXPECT_FALSE(view->isSliderSliding());
}

// One percent of 100 s is 1 s a press. The second press comes before the first seek is reported
// complete and still has to count from 51, not from 50.
TEST_F(PlayerViewsTest, ArrowKeysSeekOnePercentFromThePlayersPositionWithinTheMovie) {
    FakePlayer& p = openAndPlay();
    p.time = 50;
    // The slider still shows an old place (it follows the player only at its tick): the keys
    // go from where the player is.
    view->layerTimeChanged(view->playerLayer(), 9.5, 100);
    test::sendKey(*view, Qt::Key_Right);
    test::sendKey(*view, Qt::Key_Right);
    ASSERT_EQ(p.seeks.size(), 2u);
    EXPECT_NEAR(p.seeks[0], 51, 1e-3);
    EXPECT_NEAR(p.seeks[1], 52, 1e-3) << "repeated presses add up";
    p.completeSeek();
    // 99.5 plus 1 would be past the end, and 0.5 less 1, further down, before the start; both
    // targets have to stop at the limit.
    p.time = 99.5;
    test::sendKey(*view, Qt::Key_Right);
    EXPECT_NEAR(p.seeks.back(), 100, 1e-3) << "clamped to the duration";
    p.time = 0.5;
    test::sendKey(*view, Qt::Key_Left);
    EXPECT_NEAR(p.seeks.back(), 0, 1e-3) << "never before the start";

    p.volume = 0.5f;
    test::sendKey(*view, Qt::Key_Up);
    EXPECT_FLOAT_EQ(p.volume, 0.55f);
    for (int i = 0; i < 30; ++i) test::sendKey(*view, Qt::Key_Down);
    EXPECT_FLOAT_EQ(p.volume, 0.0f);
}

TEST_F(PlayerViewsTest, WheelNotchesMakeOneGestureThatSeeksOnlyWhenItEnds) {
    FakePlayer& p = openAndPlay();
    p.time = 50;
    // The slider still shows an old place (it follows the player only at its tick): the
    // gesture goes from where the player is, as the arrow keys do.
    view->layerTimeChanged(view->playerLayer(), 9.5, 100);
    // Three notches to the right (Qt: negative x), closer together than the quiet gap.
    for (int i = 0; i < 3; ++i) {
        test::sendWheel(*view, QPoint(-120, 0));
        clock.advance(0.1);
    }
    EXPECT_TRUE(p.seeks.empty()) << "nothing moves the position before the gesture ends";
    EXPECT_NEAR(bar().currentTime(), 53, 0.01) << "a notch moves like an arrow key";
    EXPECT_TRUE(view->seekToView().isVisibleTo(view));
    EXPECT_EQ(view->seekToView().seekToLabel()->text(), "00:53");
    EXPECT_EQ(view->seekToView().arrowRotationDegrees(), 0);
    clock.advance(WheelGesture::kQuietGapSeconds);
    ASSERT_EQ(p.seeks.size(), 1u);
    EXPECT_NEAR(p.seeks[0], 53, 0.01);
    EXPECT_FALSE(view->seekToView().isVisibleTo(view));
    p.completeSeek();

    // Far to the left: the preview and the seek stop at 0.
    p.time = 1;
    for (int i = 0; i < 5; ++i) test::sendWheel(*view, QPoint(120, 0));
    EXPECT_EQ(view->seekToView().arrowRotationDegrees(), -180);
    clock.advance(1);
    EXPECT_NEAR(p.seeks.back(), 0, 1e-6);
}

// Without a length there is nowhere to seek: a sideways gesture changes nothing, as the arrows
// do not (it used to clamp its target to 0 and jump to the start).
TEST_F(PlayerViewsTest, SidewaysGesturesWithoutALengthAreIgnored) {
    FakePlayer& p = openAndPlay();
    view->layerTimeChanged(view->playerLayer(), 0.5, 0);
    // Both kinds of input are tried: a wheel notch, whose gesture would end after the quiet gap,
    // and touchpad phases, whose gesture would end at ScrollEnd. The clock moves on last, so that
    // a pending notch would get its chance to seek.
    test::sendWheel(*view, QPoint(120, 0));
    test::sendWheel(*view, QPoint(), Qt::ScrollBegin, QPoint(-10, 0));
    test::sendWheel(*view, QPoint(), Qt::ScrollUpdate, QPoint(-100, 0));
    test::sendWheel(*view, QPoint(), Qt::ScrollEnd, QPoint());
    clock.advance(WheelGesture::kQuietGapSeconds);
    EXPECT_TRUE(p.seeks.empty());
    EXPECT_FALSE(view->seekToView().isVisibleTo(view));
}

TEST_F(PlayerViewsTest, TouchpadPhasesAreFollowedAndMomentumIsDropped) {
    FakePlayer& p = openAndPlay();
    p.time = 10;
    view->layerTimeChanged(view->playerLayer(), 10, 100);
    test::sendWheel(*view, QPoint(), Qt::ScrollBegin, QPoint(-10, 0));
    test::sendWheel(*view, QPoint(), Qt::ScrollUpdate, QPoint(-100, 0));
    clock.advance(5);  // phases need no quiet gap
    EXPECT_TRUE(p.seeks.empty());
    test::sendWheel(*view, QPoint(), Qt::ScrollEnd, QPoint());
    ASSERT_EQ(p.seeks.size(), 1u);
    EXPECT_NEAR(p.seeks[0], 11, 0.01);
    test::sendWheel(*view, QPoint(), Qt::ScrollMomentum, QPoint(-500, 0));
    EXPECT_EQ(p.seeks.size(), 1u);
}

// A notch changes the volume by 0.1. The gesture starts from the player's 0.4 and sets 0.6 after
// the gap; starting from 0 would give 0.2. Twenty notches down then ask for -1.4 and end at 0.
TEST_F(PlayerViewsTest, VerticalWheelSetsTheVolumeAtTheEndStartingFromTheCurrentOne) {
    FakePlayer& p = openAndPlay();
    p.volume = 0.4f;
    test::sendWheel(*view, QPoint(0, 120));  // wheel up: louder
    test::sendWheel(*view, QPoint(0, 120));
    EXPECT_FLOAT_EQ(p.volume, 0.4f) << "only at the end of the gesture";
    clock.advance(1);
    EXPECT_NEAR(p.volume, 0.6f, 1e-5);
    for (int i = 0; i < 20; ++i) test::sendWheel(*view, QPoint(0, -120));
    clock.advance(1);
    EXPECT_FLOAT_EQ(p.volume, 0.0f) << "clamped to 0";

    // defaults() is shared beyond this view, so the switch is put back before the check. With it
    // on, this notch up from 0 would have set 0.1.
    VideoPlayerView::defaults().volumeGestureEnabled = false;
    test::sendWheel(*view, QPoint(0, 120));
    clock.advance(1);
    VideoPlayerView::defaults().volumeGestureEnabled = true;
    EXPECT_FLOAT_EQ(p.volume, 0.0f) << "the switch turns the volume gesture off";
}

// The numbers follow from the 800 x 450 view. The bottom mask is 105 high and starts at 450 - 105
// = 345. The slider's 26 + 30 end at 56, where the bar begins, and the bar's 56 + 49 reach the
// mask's lower edge. Bar and slider both end at x 785, 15 from the right.
TEST_F(PlayerViewsTest, MasksToolbarAndSliderSitWhereTheLayoutPutsThem) {
    window->resize(800, 450);
    view->setGeometry(0, 0, 800, 450);
    test::pumpFor(20);
    EXPECT_EQ(view->playerLayer().geometry(), QRect(0, 0, 800, 450));
    EXPECT_EQ(view->topMaskView().geometry(), QRect(0, 0, 800, 105));
    EXPECT_EQ(view->bottomMaskView().geometry(), QRect(0, 345, 800, 105));
    EXPECT_EQ(bar().geometry(), QRect(10, 56, 775, 49));
    EXPECT_EQ(bar().timeSlider()->geometry(), QRect(15, 26, 770, 30));
    EXPECT_EQ(view->replayButton().geometry().center(), QRect(0, 0, 800, 450).center());
    EXPECT_EQ(view->seekToView().size(), QSize(100, 40));
    // Right to left: down (40), fullscreen, tracks and browser (30 each), 10 apart: 160 in all.
    EXPECT_EQ(bar().downButton()->geometry().right(), bar().width() - 1);
    EXPECT_EQ(bar().downButton()->width(), 40);
    EXPECT_EQ(bar().width() - bar().browserButton()->geometry().left(), 160);
    // right() is the last pixel inside, so 10 free pixels between two buttons show as a difference
    // of 11.
    EXPECT_EQ(bar().tracksButton()->geometry().left() - bar().browserButton()->geometry().right(),
              11);
    EXPECT_EQ(
        bar().fullscreenButton()->geometry().left() - bar().tracksButton()->geometry().right(), 11);
    EXPECT_EQ(bar().playButton()->width(), 30);
    const auto& top = view->topMaskView().gradientLayer();
    EXPECT_EQ(top.colors.size(), 2u);
    EXPECT_EQ(top.endPoint, QPointF(0, 1));
}

TEST_F(PlayerViewsTest, ResourcesWithoutSourcesAreIgnoredAndIndexesAreClamped) {
    view->setResource(std::make_shared<OrvPlayerResource>(
                          "empty", std::vector<std::shared_ptr<OrvPlayerResourceDefinition>>{}),
                      0, true);
    EXPECT_TRUE(FakePlayer::made().empty());
    EXPECT_EQ(view->resource(), nullptr);
    auto options = std::make_shared<OrvOptions>();
    auto resource = std::make_shared<OrvPlayerResource>(
        "two",
        std::vector<std::shared_ptr<OrvPlayerResourceDefinition>>{
            std::make_shared<OrvPlayerResourceDefinition>("file:///low.mp4", "low", options),
            std::make_shared<OrvPlayerResourceDefinition>("file:///high.mp4", "high", options)});
    // Two definitions have the indexes 0 and 1, so 7 is brought down to 1 and the second address
    // is opened.
    view->setResource(resource, 7, true);
    EXPECT_EQ(view->currentDefinition(), 1);
    ASSERT_EQ(FakePlayer::made().size(), 1u);
    EXPECT_EQ(FakePlayer::made().back()->url, "file:///high.mp4");
}

TEST_F(PlayerViewsTest, WindowFitsTheMovieUnlessReplayingAndNeverForSizesWithoutShape) {
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect full = screen->geometry();
    const QSize before = window->size();
    view->fitWindow({0, 0});  // music
    EXPECT_EQ(window->size(), before);
    EXPECT_EQ(view->windowAspectRatio(), (std::pair<double, double>{0, 0}));

    window->resize(640, 480);
    view->fitWindow({1920, 1080});
    const int width = full.width() - 200;
    const int height = int(std::lround(std::min(1080.0 / 1920 * width, full.height() - 100.0)));
    EXPECT_EQ(window->height(), height);
    EXPECT_NEAR(window->width(), height * 1920.0 / 1080, 1) << "the shape is kept";
    EXPECT_LE(window->width(), width);

    // A window near the movie's shape keeps its width, and its height comes to the shape: the
    // picture is fitted, and 1720 x 980 for a 16:9 movie showed bars above and below it.
    window->resize(1720, 980);
    view->setGeometry(0, 0, 1720, 980);  // the view fills the window, as in the application
    view->fitWindow({1920, 1080});
    EXPECT_EQ(window->size(), QSize(1720, 968));

    // A 4:3 movie on a wide screen runs into the height limit: the width follows it.
    window->resize(640, 360);
    view->fitWindow({1440, 1080});
    EXPECT_NEAR(double(window->width()) / window->height(), 4.0 / 3, 0.01);
    EXPECT_EQ(view->windowAspectRatio(), (std::pair<double, double>{1440, 1080}));

    // A user resize is brought back to the movie's shape once it settles.
    window->resize(1000, 1000);
    view->setGeometry(0, 0, 1000, 1000);  // the view fills the window, as in the application
    test::pumpUntil([&] { return window->height() != 1000; }, 2000);
    EXPECT_EQ(window->width(), 1000);
    EXPECT_NEAR(window->height(), 750, 1);

    host->replaying = true;
    window->resize(500, 500);
    view->fitWindow({720, 1280});
    EXPECT_EQ(window->size(), QSize(500, 500)) << "a restart keeps the size";
    EXPECT_EQ(view->windowAspectRatio(), (std::pair<double, double>{720, 1280}))
        << "but the shape is held again";
}

// The movie window's keys come from its command table: a user's line rebinds a key, a line the
// table cannot take leaves the default, the keys not named keep theirs, and the shortcuts
// overlay lists what every key does now.
TEST_F(PlayerViewsTest, UserKeysRebindTheMovieWindowAndTheOverlayListsThem) {
    FakePlayer& p = openAndPlay();
    p.time = 50;
    p.volume = 0.5f;
    view->commands().bind(
        InputConf::parse(QStringLiteral("UP add volume -0.25\n"
                                        "RIGHT seek 5\n"
                                        "LEFT seek nowhere\n"
                                        "F2 cycle pause\n")));
    test::sendKey(*view, Qt::Key_Up);
    EXPECT_FLOAT_EQ(p.volume, 0.25f) << "UP now turns the volume down";
    test::sendKey(*view, Qt::Key_Right);
    ASSERT_EQ(p.seeks.size(), 1u);
    EXPECT_NEAR(p.seeks[0], 55, 1e-3) << "RIGHT now seeks 5 s";
    p.completeSeek();
    p.time = 50;
    test::sendKey(*view, Qt::Key_Left);
    ASSERT_EQ(p.seeks.size(), 2u);
    EXPECT_NEAR(p.seeks[1], 49, 1e-3) << "the broken line left LEFT as it was";
    test::sendKey(*view, Qt::Key_Down);
    EXPECT_FLOAT_EQ(p.volume, 0.2f) << "a key not named keeps its default";
    ASSERT_TRUE(bar().playButton()->isSelected());
    test::sendKey(*view, Qt::Key_F2);
    EXPECT_FALSE(bar().playButton()->isSelected()) << "F2 paused";

    EXPECT_EQ(ShortcutsOverlay::shownOver(*view), nullptr);
    test::sendKey(*view, Qt::Key_F1);
    ShortcutsOverlay* overlay = ShortcutsOverlay::shownOver(*view);
    ASSERT_NE(overlay, nullptr) << "F1 shows the keys";
    const QString text = overlay->text();
    for (const char* row :
         {"UP\ttext of Command.volumeDown", "F2, SPACE\ttext of Command.playPause",
          "RIGHT\ttext of Command.seekForward", "f\ttext of Command.fullScreen",
          "?, F1\ttext of Command.shortcuts"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(row))) << row << "\n" << text.toStdString();
    test::sendKey(*view, Qt::Key_Question, "?");
    EXPECT_EQ(ShortcutsOverlay::shownOver(*view), nullptr) << "? takes it away again";
}

// The buttons and the wheel run the same commands as the keys.
TEST_F(PlayerViewsTest, ButtonsAndTheWheelRunTheWindowsCommands) {
    FakePlayer& p = openAndPlay();
    QStringList ran;
    view->commands().setObserver([&](const CommandLine& line) { ran << line.text(); });
    view->onButtonPressed(*bar().playButton());
    view->onButtonPressed(*bar().fullscreenButton());
    view->onButtonPressed(*bar().browserButton());
    EXPECT_EQ(ran, QStringList({"cycle pause", "cycle fullscreen", "open-file"}));
    EXPECT_EQ(host->fullScreenToggles, 1);
    EXPECT_EQ(host->browses, 1);
    ran.clear();
    p.time = 50;
    test::sendWheel(*view, QPoint(-120, 0));
    clock.advance(1);
    ASSERT_EQ(ran.size(), 1);
    EXPECT_TRUE(ran[0].startsWith("seek 51") && ran[0].endsWith(" absolute"))
        << ran[0].toStdString();

    // The track menu's entries too.
    auto first = std::make_shared<test::FakeTrack>("Main", std::nullopt, true);
    auto second = std::make_shared<test::FakeTrack>("Commentary", std::nullopt, false);
    p.trackList = {first, second};
    ran.clear();
    view->showTrackMenu();
    ASSERT_NE(view->trackMenu(), nullptr);
    QAction* commentary = nullptr;
    for (QAction* action : view->trackMenu()->actions())
        if (action->text() == "Commentary") commentary = action;
    ASSERT_NE(commentary, nullptr);
    commentary->trigger();
    EXPECT_EQ(ran, QStringList({"set aid 2"}));
    ASSERT_FALSE(p.selected.empty());
    EXPECT_EQ(p.selected.back(), second);
    view->trackMenu()->close();

    // And the desktop's media controls, through the player layer.
    using platform::RemoteCommand;
    ran.clear();
    const auto remote = [&](RemoteCommand command, double position = 0, float rate = 1) {
        platform::RemoteCommandEvent event;
        event.command = command;
        event.positionTime = position;
        event.playbackRate = rate;
        return view->playerLayer().remoteCommandAction(event);
    };
    EXPECT_EQ(remote(RemoteCommand::togglePlayPause),
              platform::RemoteCommandHandlerStatus::success);
    remote(RemoteCommand::changePlaybackPosition, 30);
    remote(RemoteCommand::changePlaybackRate, 0, 9);
    remote(RemoteCommand::seekForward);
    EXPECT_EQ(ran, QStringList({"cycle pause", "seek 30 absolute", "set speed 9",
                                "seek 1 relative-percent"}));
    EXPECT_FLOAT_EQ(p.rate, MacVideoPlayerView::kMaxPlaybackRate)
        << "kept to the rates the desktop is offered";
}

}  // namespace
}  // namespace zv

// The control bar explains itself (every button's tooltip names its action and the keys the
// window's table binds to it now), the music window keeps only what applies to music with its
// cover and title undimmed, and languages are named in the user's language.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <set>

#include "player/FakePlayer.h"
#include "ui/ControlBarTips.h"
#include "ui/DisplayModeButton.h"
#include "ui/InputConf.h"
#include "ui/LanguageNames.h"
#include "ui/LayerContainerView.h"
#include "ui/MacVideoPlayerView.h"
#include "ui/MusicView.h"
#include "ui/OrvSlider.h"
#include "ui/PlaybackRateButton.h"
#include "ui/PlayerHost.h"
#include "ui/PlayerToolBar.h"
#include "ui/UIButton.h"
#include "ui/UILabel.h"
#include "ui/UiTestSupport.h"

namespace zv {
namespace {

using test::FakePlayer;

class TextsHost : public PlayerHost {
  public:
    void toggleFullScreen(QWidget&) override { ++fullScreenToggles; }
    std::string localizedString(const std::string& key) override {
        if (key == "Tip.withKeys") return "%1 (%2)";
        if (key == "Tip.keyLine") return "%1: %2";
        // The texts that carry a figure have a place for it.
        static const std::set<std::string> withFigure = {
            "Command.speedSet",           "Command.volumeUp",        "Command.volumeDown",
            "Command.seekForwardPercent", "Command.seekBackPercent", "Command.subtitlesLater",
            "Command.subtitlesEarlier"};
        if (withFigure.count(key)) return "<" + key + " %1>";
        return "<" + key + ">";
    }
    int fullScreenToggles = 0;
};

class ControlBarTest : public ::testing::Test {
  protected:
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
        window->show();
        ASSERT_TRUE(test::pumpUntil([&] { return view->isVisible(); }));
    }
    void TearDown() override {
        window.reset();
        PlayerHost::setShared(nullptr);
        LanguageNames::setDisplayLanguage({});
        OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvAVPlayer);
    }
    // The tooltip as it shows when the pointer rests on `button`.
    static QString tipShownOn(QWidget& button) {
        QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), button.mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(&button, &rest);
        return button.toolTip();
    }
    PlayerToolBar& bar() const { return view->toolBar(); }

    std::shared_ptr<TextsHost> host = std::make_shared<TextsHost>();
    std::unique_ptr<QWidget> window;
    MacVideoPlayerView* view = nullptr;
};

TEST_F(ControlBarTest, EveryButtonNamesItsActionAndTheKeysBoundToIt) {
    struct Case {
        QWidget* button;
        QString shown;  // with the default keys
    };
    const Case cases[] = {
        {bar().playButton(), "<Command.playPause> (SPACE)"},
        {&view->replayButton(), "<Command.playPause> (SPACE)"},
        {bar().browserButton(), "<Command.open> (Ctrl+o)"},
        {bar().fullscreenButton(), "<Command.fullScreen> (f)"},
        // No key saves by default: the action alone.
        {bar().downButton(), "<Command.saveMovie>"},
        {bar().tracksButton(),
         "<Tip.tracks>\nSHARP: <Command.audio>\nj: <Command.subtitles>\n"
         "v: <Command.subtitlesShown>"},
        {&view->rateButton(),
         "<Tip.speed>\n]: <Command.speedFaster>\n[: <Command.speedSlower>\n"
         "BS: <Command.speedSet 1>"},
        {&view->displayModeButton(),
         "<Tip.view>\n+, =: <Command.zoomSphereIn>\n-: <Command.zoomSphereOut>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tipShownOn(*c.button), c.shown) << c.button->metaObject()->className();

    // The user's keys: the tooltips follow the table as it binds now.
    view->commands().bind(
        InputConf::parse(QStringLiteral("F2 cycle pause\n"
                                        "SPACE ignore\n"
                                        "Ctrl+s save-movie\n"
                                        "f ignore\n")));
    EXPECT_EQ(tipShownOn(*bar().playButton()), "<Command.playPause> (F2)");
    EXPECT_EQ(tipShownOn(*bar().downButton()), "<Command.saveMovie> (Ctrl+s)");
    EXPECT_EQ(tipShownOn(*bar().fullscreenButton()), "<Command.fullScreen>");
    EXPECT_EQ(ControlBarTips::keysOf(view->commands(), "cycle  pause"), "F2");
}

TEST_F(ControlBarTest, MusicKeepsItsControlsBesideAnUndimmedCover) {
    window->resize(MusicView::kWindowWidth, MusicView::kWindowHeight);
    view->setGeometry(0, 0, MusicView::kWindowWidth, MusicView::kWindowHeight);
    auto options = std::make_shared<OrvOptions>();
    options->isAutoPlay = true;
    view->setUrl("file:///song_m.mp3", options);
    FakePlayer& p = *FakePlayer::made().back();
    p.durationSeconds = 200;
    p.open();
    p.setLoad(MediaLoadState::playable);
    QImage cover(300, 300, QImage::Format_RGB32);
    cover.fill(QColor(230, 230, 230));
    view->showMusic(MusicInfo{"Grüße aus Köln", "Anna Müller", cover});
    view->setMaskShow(true);
    ASSERT_TRUE(test::pumpUntil([&] { return view->bottomMaskView().isVisibleTo(view); }));

    // Play, the time, the speed, browse and save; no full screen, view or tracks.
    for (QWidget* shown : std::initializer_list<QWidget*>{
             bar().playButton(), bar().timeLabel(), &view->rateButton(), bar().browserButton(),
             bar().downButton(), bar().timeSlider()})
        EXPECT_TRUE(shown->isVisibleTo(view)) << shown->metaObject()->className();
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             bar().fullscreenButton(), bar().tracksButton(), &view->displayModeButton()})
        EXPECT_FALSE(hidden->isVisibleTo(view)) << hidden->metaObject()->className();
    test::sendKey(*view, Qt::Key_F);
    EXPECT_EQ(host->fullScreenToggles, 0) << "f leaves music in its window";

    // The controls and their mask beside the cover, none of it over it; the time whole.
    const QRect square = view->musicView().coverSquare();
    EXPECT_GE(view->bottomMaskView().geometry().left(), square.right() + 1);
    EXPECT_FALSE(view->topMaskView().isVisibleTo(view));
    EXPECT_GE(bar().timeLabel()->width(), bar().timeLabel()->sizeHint().width())
        << bar().timeLabel()->text().toStdString();

    // On screen: every pixel of the cover as bright as the cover itself, the title's lettering
    // white on black beside it.
    const QImage shot = window->grab().toImage();
    int dimmed = 0;
    for (int y = 0; y < square.height(); y += 3)
        for (int x = 0; x < square.width(); x += 3)
            dimmed += shot.pixelColor(x, y).lightness() < 220;
    EXPECT_EQ(dimmed, 0) << "the cover shows undimmed";
    int brightest = 0;
    for (int y = MusicView::kTitleTop; y < MusicView::kArtistTop; ++y)
        for (int x = square.width(); x < shot.width(); ++x)
            brightest = std::max(brightest, shot.pixelColor(x, y).lightness());
    EXPECT_GE(brightest, 245) << "the title is white, not dimmed by a mask";

    // A film afterwards has them all back.
    view->showMusic(std::nullopt);
    EXPECT_TRUE(bar().fullscreenButton()->isVisibleTo(view));
    EXPECT_TRUE(view->displayModeButton().isVisibleTo(view));
    EXPECT_EQ(view->bottomMaskView().geometry().left(), 0);
}

TEST(LanguageNames, LanguagesAreNamedInTheLanguageShown) {
    test::uiApp();
    struct Case {
        const char* display;
        const char* code;
        const char* name;
    };
    for (const Case& c : {
             Case{"de", "eng", "Englisch"},
             Case{"de", "en", "Englisch"},
             Case{"de", "ger", "Deutsch"},
             Case{"de", "fre", "Französisch"},
             Case{"de", "ja", "Japanisch"},
             Case{"en", "eng", "English"},
             Case{"en", "deu", "German"},
             Case{"en", "spa", "Spanish"},
             Case{"de", "xx", "xx"},
             Case{"de", "und", "und"},
         }) {
        LanguageNames::setDisplayLanguage(QString::fromLatin1(c.display));
        EXPECT_EQ(LanguageNames::nameOf(QString::fromLatin1(c.code)), QString::fromUtf8(c.name))
            << c.display << " " << c.code;
    }
    // A track's label, as its badge and the track menu show it.
    LanguageNames::setDisplayLanguage(QStringLiteral("de"));
    EXPECT_EQ(VideoPlayerView::trackLabel(test::FakeTrack("", "eng", true)), "Englisch");
    EXPECT_EQ(VideoPlayerView::trackLabel(test::FakeTrack("Kommentar", "eng", true)),
              "Englisch – Kommentar");
    LanguageNames::setDisplayLanguage({});
}

}  // namespace
}  // namespace zv

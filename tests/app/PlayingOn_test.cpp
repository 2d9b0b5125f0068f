// What the movie window does for a person watching and listening on: the speed keys and the
// speed entry, screenshots and the copied picture (checked against the time the film carries in
// its picture), playing on through a folder at the end of each song with the loop key, and the
// tracks chosen carried to the next file and over a restart.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>
#include <cmath>

#include "AppTestSupport.h"
#include "app/MovieController.h"
#include "engine/model/MediaPlayerTrack.h"
#include "platform/desktop/MprisService.h"
#include "platform/desktop/NowPlayingInfoCenter.h"
#include "player/OrvMEPlayer.h"
#include "player/OrvPlayerLayer.h"
#include "support/FrameCode.h"
#include "support/Media.h"
#include "ui/BadgeView.h"
#include "ui/MacVideoPlayerView.h"
#include "ui/PlaybackRateButton.h"
#include "ui/UIView.h"
#include "video/MetalPlayView.h"

namespace zv {
namespace {

class PlayingOnTest : public test::AppTest {
  protected:
    void SetUp() override {
        test::AppTest::SetUp();
        test::useQtMainQueue();
    }
    void TearDown() override {
        QFile::remove(userDirs());
        test::AppTest::TearDown();
    }
    QString folder() const { return QString::fromStdString(dir.file("")); }
    // A file of the test media copied into the test's folder as `name`.
    QString copy(const char* media, const QString& name) {
        const QString path = QDir(folder()).filePath(name);
        EXPECT_TRUE(QFile::copy(QString::fromStdString(test::mediaPath(media)), path));
        return path;
    }
    MovieController* movie() {
        AppWindow* window = delegate().window();
        return window ? qobject_cast<MovieController*>(window->contentViewController()) : nullptr;
    }
    std::shared_ptr<MediaPlayerProtocol> player() {
        return movie() ? movie()->playerView()->playerLayer().player() : nullptr;
    }
    // Opens `files` together and waits until the first plays.
    void open(const QStringList& files) {
        ASSERT_TRUE(delegate().openFiles(files));
        ASSERT_NE(movie(), nullptr);
        ASSERT_TRUE(playing(files.front()));
    }
    // Waits until `path` is the file the window shows and its player is ready.
    bool playing(const QString& path) {
        return test::spinUntil(
            [&] {
                return movie() && movie()->saveUrl() == path && player() &&
                       player()->isPreparedToPlay();
            },
            30);
    }
    // A key pressed in the movie window: its view, which has the focus there, takes every key
    // to the window's command table (whether or not the window is active on a shared screen).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_NE(delegate().window(), nullptr);
        QTest::keyClick(movie()->playerView(), key, modifiers);
    }
    // The badge over the picture; empty when none shows.
    QString badge() {
        const BadgeView& view = movie()->playerView()->badgeView();
        return uiview::isHidden(view) ? QString() : view.text();
    }
    // The desktop's pictures folder, as XDG names it in the user's config.
    QString userDirs() const {
        return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("user-dirs.dirs");
    }
    void setPicturesFolder(const QString& path) {
        QFile file(userDirs());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("XDG_PICTURES_DIR=\"" + path.toUtf8() + "\"\n");
    }
    // Pauses the film at `seconds` and waits for that picture on screen.
    void pauseAt(double seconds) {
        auto& layer = movie()->playerView()->playerLayer();
        layer.pause();
        layer.seek(seconds, false);
        ASSERT_TRUE(test::spinUntil(
            [&] {
                const auto code = test::readFrameCode(player()->pictureShown(false));
                return code && std::abs(code->seconds - seconds) < 0.05;
            },
            30))
            << "the picture at " << seconds << " s never showed";
    }
    std::string enabledLanguage(MediaType type) {
        if (!player()) return "(no player)";
        for (const auto& track : player()->tracks(type))
            if (track->isEnabled()) return track->language().value_or("(none)");
        return "(off)";
    }

    test::TempDir dir;
};

// ] and [ step through the speeds and stop at either end, Backspace goes back to normal; each
// says the speed in the badge, the speed entry beside the time shows it, and the desktop's media
// controls see it. A speed the desktop sets is heard and stepped on from. The speed stays for
// the next file of the list.
TEST_F(PlayingOnTest, SpeedKeysStepThroughTheSpeedsAndTheSpeedStaysForTheNextFile) {
    const QString first = copy("tc_h264_gop10s.mp4", "a.mp4");
    const QString second = copy("tc_h264_gop10s.mp4", "b.mp4");
    open({first, second});
    struct Step {
        Qt::Key key;
        float rate;
    };
    const Step steps[] = {
        {Qt::Key_BracketRight, 1.25f}, {Qt::Key_BracketRight, 1.5f}, {Qt::Key_BracketRight, 1.75f},
        {Qt::Key_BracketRight, 2.0f},  {Qt::Key_BracketRight, 3.0f}, {Qt::Key_BracketRight, 4.0f},
        {Qt::Key_BracketRight, 4.0f},  {Qt::Key_Backspace, 1.0f},    {Qt::Key_BracketLeft, 0.75f},
        {Qt::Key_BracketLeft, 0.5f},   {Qt::Key_BracketLeft, 0.25f}, {Qt::Key_BracketLeft, 0.25f},
    };
    auto* mpris = platform::MprisService::shared();
    for (const Step& step : steps) {
        press(step.key);
        const QString shown = QLocale().toString(double(step.rate), 'g', 3);
        EXPECT_FLOAT_EQ(player()->playbackRate(), step.rate);
        EXPECT_EQ(badge(), "Speed " + shown + "×");
        EXPECT_EQ(movie()->playerView()->rateButton().text(), shown + "×");
        if (mpris) {
            EXPECT_DOUBLE_EQ(mpris->rate(), double(step.rate));
        }
    }

    // The desktop sets 1.1: played at that; ] goes on to the next step above it.
    if (mpris) {
        mpris->setRate(1.1);
        EXPECT_NEAR(player()->playbackRate(), 1.1, 1e-6);
        EXPECT_EQ(badge(), "Speed 1.1×");
        press(Qt::Key_BracketRight);
        EXPECT_FLOAT_EQ(player()->playbackRate(), 1.25f);
    } else {
        movie()->playerView()->playerLayer().setPlaybackRate(1.25f);
    }

    // The speed entry picks a step too.
    QMenu* menu = movie()->playerView()->rateButton().rateMenu();
    for (QAction* action : menu->actions())
        if (action->text() == "1.5×") action->trigger();
    EXPECT_FLOAT_EQ(player()->playbackRate(), 1.5f);
    EXPECT_EQ(badge(), "Speed 1.5×");

    ASSERT_TRUE(delegate().openNext());
    ASSERT_TRUE(playing(second));
    EXPECT_FLOAT_EQ(player()->playbackRate(), 1.5f) << "the next file plays at normal speed";
    EXPECT_EQ(movie()->playerView()->rateButton().text(), "1.5×");
    if (mpris) {
        EXPECT_DOUBLE_EQ(mpris->rate(), 1.5);
    }
    ASSERT_TRUE(test::spinUntil([&] { return player()->currentPlaybackTime() > 1.0; }, 30))
        << "the film does not play at that speed";
}

// s writes the picture shown at the film's own size into the desktop's pictures folder, named
// by the film and the time shown; the picture in it is the one at that time. A second one in
// the same second keeps the first. Ctrl+C puts the same picture on the clipboard.
TEST_F(PlayingOnTest, ScreenshotIsThePictureShownNamedByItsTime) {
    test::TempDir pictures;
    const QString folderOfPictures = QString::fromStdString(pictures.file("Bilder"));
    setPicturesFolder(folderOfPictures);
    const QString film = copy("tc_h264_gop10s.mp4", "Holiday at sea.mp4");
    open({film});
    pauseAt(4.36);

    press(Qt::Key_S);
    const QString saved = QDir(folderOfPictures).filePath("Holiday at sea 00-00-04.png");
    ASSERT_TRUE(QFileInfo::exists(saved)) << "nothing in the pictures folder";
    EXPECT_EQ(badge(), "Saved “Holiday at sea 00-00-04.png”");
    const QImage image(saved);
    EXPECT_EQ(image.size(), QSize(640, 360)) << "not at the film's own size";
    const auto code = test::readFrameCode(image);
    ASSERT_TRUE(code) << "no film's picture in the screenshot";
    EXPECT_NEAR(code->seconds, 4.36, 0.041);
    EXPECT_EQ(code->picture, QRect(0, 0, 640, 360)) << "something lies over the picture";

    press(Qt::Key_S);
    EXPECT_TRUE(
        QFileInfo::exists(QDir(folderOfPictures).filePath("Holiday at sea 00-00-04 (2).png")))
        << QDir(folderOfPictures).entryList().join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(saved)) << "the first was written over";

    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(badge(), "Picture copied");
    const auto copied = test::readFrameCode(QGuiApplication::clipboard()->image());
    ASSERT_TRUE(copied) << "no picture on the clipboard";
    EXPECT_NEAR(copied->seconds, 4.36, 0.041);
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
}

// Shift+S draws the subtitles shown over the picture; s leaves them out. The subtitles of the
// film are green letters over its bottom.
TEST_F(PlayingOnTest, ScreenshotWithSubtitlesOnlyWithShift) {
    test::TempDir pictures;
    const QString folderOfPictures = QString::fromStdString(pictures.file("shots"));
    setPicturesFolder(folderOfPictures);
    open({copy("tc_subtitled.mkv", "film.mkv")});
    pauseAt(2.0);
    auto greenPixels = [](const QImage& image) {
        int n = 0;
        for (int y = image.height() / 2; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (qGreen(c) > 180 && qRed(c) < 90 && qBlue(c) < 90) ++n;
            }
        return n;
    };
    press(Qt::Key_S);
    const QImage plain(QDir(folderOfPictures).filePath("film 00-00-02.png"));
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(greenPixels(plain), 0) << "s took the subtitles along";
    press(Qt::Key_S, Qt::ShiftModifier);
    const QImage subtitled(QDir(folderOfPictures).filePath("film 00-00-02 (2).png"));
    ASSERT_FALSE(subtitled.isNull());
    EXPECT_EQ(subtitled.size(), QSize(640, 360));
    EXPECT_GT(greenPixels(subtitled), 200) << "Shift+S has no subtitles";
    const auto code = test::readFrameCode(subtitled);
    ASSERT_TRUE(code);
    EXPECT_NEAR(code->seconds, 2.0, 0.041);
}

// An HDR film's screenshot is tone-mapped as the window shows it: each patch of the PQ film
// (black to 4000 nits, the primaries, a skin tone) has in the screenshot the colour the view
// draws it in.
TEST_F(PlayingOnTest, ScreenshotOfAnHdrFilmIsToneMappedAsShown) {
    open({copy("hdr_pq_patches.mkv", "hdr.mkv")});
    auto* me = dynamic_cast<OrvMEPlayer*>(player().get());
    ASSERT_NE(me, nullptr);
    MetalPlayView* view = me->videoOutput();
    ASSERT_NE(view, nullptr);
    QImage shot;
    ASSERT_TRUE(test::spinUntil([&] { return !(shot = player()->pictureShown(false)).isNull(); }))
        << "no picture";
    ASSERT_EQ(shot.size(), QSize(360, 40));
    const QImage drawn = view->grabFramebuffer();
    const platform::Rect shown = MetalPlayView::contentRect(ContentMode::scaleAspectFit, {360, 40},
                                                            drawn.width(), drawn.height());
    for (int patch = 0; patch < 9; ++patch) {
        const QColor inShot = shot.pixelColor(20 + 40 * patch, 20);
        // GL's rectangle has its origin at the bottom left.
        const QColor onScreen =
            drawn.pixelColor(shown.x + int((20 + 40 * patch) * shown.width / 360.0),
                             drawn.height() - shown.y - shown.height / 2);
        EXPECT_NEAR(inShot.red(), onScreen.red(), 3) << "patch " << patch;
        EXPECT_NEAR(inShot.green(), onScreen.green(), 3) << "patch " << patch;
        EXPECT_NEAR(inShot.blue(), onScreen.blue(), 3) << "patch " << patch;
    }
    // Tone-mapped, 1000 and 4000 nits are told apart (a plain conversion clips both to white).
    EXPECT_NE(shot.pixelColor(140, 20), shot.pixelColor(180, 20));
}

// A pictures folder that cannot be made (a file stands where its parent should be) is told with
// the place it was looked for, and nothing is written.
TEST_F(PlayingOnTest, ScreenshotIntoAFolderThatCannotBeWrittenSaysWhere) {
    test::TempDir pictures;
    const QString blocker = QString::fromStdString(pictures.file("not-a-folder"));
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString folderOfPictures = blocker + "/Pictures";
    setPicturesFolder(folderOfPictures);
    open({copy("tc_h264_gop10s.mp4", "film.mp4")});
    pauseAt(1.0);
    EXPECT_TRUE(movie()->saveScreenshot(false).isEmpty());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0], "The screenshot could not be saved in “" + folderOfPictures + "”.");
}

// A folder of three songs: the end of the first plays the second, then the third; the end of the
// last starts it again. The loop key repeats one song, or the whole folder.
TEST_F(PlayingOnTest, TheEndOfASongPlaysTheNextOfItsFolder) {
    const QString songs[] = {copy("song_short.mp3", "01 Morning.mp3"),
                             copy("song_short.mp3", "02 Noon.mp3"),
                             copy("song_short.mp3", "03 Evening.mp3")};
    ASSERT_TRUE(delegate().openContent(songs[0]));
    ASSERT_TRUE(playing(songs[0]));
    EXPECT_TRUE(playing(songs[1])) << "the second song did not follow the first";
    EXPECT_TRUE(playing(songs[2])) << "the third did not follow the second";
    EXPECT_FALSE(movie()->replaying());
    EXPECT_TRUE(test::spinUntil([&] { return movie()->replaying(); }, 30))
        << "the last song did not start again";
    EXPECT_EQ(movie()->saveUrl(), songs[2]);
    EXPECT_EQ(delegate().window()->windowTitle(), "03 Evening.mp3");

    // This song again and again.
    press(Qt::Key_L, Qt::ShiftModifier);
    EXPECT_EQ(movie()->loopMode(), MovieController::LoopMode::file);
    EXPECT_EQ(badge(), "Loop: this file");
    ASSERT_TRUE(delegate().openFirst());
    ASSERT_TRUE(playing(songs[0]));
    EXPECT_TRUE(test::spinUntil([&] { return movie()->replaying(); }, 30));
    EXPECT_EQ(movie()->saveUrl(), songs[0]) << "the loop of one song went on to the next";

    // The whole folder: after the last, the first.
    press(Qt::Key_L, Qt::ShiftModifier);
    EXPECT_EQ(movie()->loopMode(), MovieController::LoopMode::list);
    EXPECT_EQ(badge(), "Loop: the list");
    EXPECT_TRUE(playing(songs[1]));
    EXPECT_TRUE(playing(songs[2]));
    EXPECT_TRUE(playing(songs[0])) << "the folder did not start again from its first song";
    EXPECT_FALSE(movie()->replaying());

    press(Qt::Key_L, Qt::ShiftModifier);
    EXPECT_EQ(movie()->loopMode(), MovieController::LoopMode::off);
    EXPECT_EQ(badge(), "Loop off: on through the list");
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join("; ").toStdString();
}

// The audio language and the subtitles chosen in one film are chosen in the next film of the
// list where it has them; a restart of a film keeps the tracks chosen in it, subtitles off too.
TEST_F(PlayingOnTest, ChosenTracksFollowToTheNextFileAndOverARestart) {
    const QString first = copy("tc_subtitled.mkv", "ep1.mkv");
    const QString second = copy("tc_h264_gop10s.mp4", "ep2.mp4");
    const QString third = copy("tc_subtitled.mkv", "ep3.mkv");
    open({first, second, third});
    EXPECT_EQ(enabledLanguage(MediaType::subtitle), "eng") << "the film's default";
    // j: the next subtitles, German.
    press(Qt::Key_J);
    EXPECT_EQ(enabledLanguage(MediaType::subtitle), "ger");

    // The next film has two sounds, English first: # chooses the German one.
    ASSERT_TRUE(delegate().openNext());
    ASSERT_TRUE(playing(second));
    EXPECT_EQ(enabledLanguage(MediaType::audio), "eng");
    press(Qt::Key_NumberSign);
    EXPECT_EQ(badge(), "Audio: Deutsch");
    EXPECT_TRUE(test::spinUntil([&] { return enabledLanguage(MediaType::audio) == "ger"; }, 10))
        << enabledLanguage(MediaType::audio);
    // Looped, its restart keeps the German sound.
    press(Qt::Key_L, Qt::ShiftModifier);
    movie()->restartAfterEnd();
    ASSERT_TRUE(test::spinUntil([&] { return movie()->replaying(); }, 30));
    ASSERT_TRUE(playing(second));
    EXPECT_EQ(enabledLanguage(MediaType::audio), "ger") << "the restart forgot the sound chosen";
    press(Qt::Key_L, Qt::ShiftModifier);
    press(Qt::Key_L, Qt::ShiftModifier);
    ASSERT_EQ(movie()->loopMode(), MovieController::LoopMode::off);

    // The third has German subtitles, chosen in the first: shown, not its English default.
    ASSERT_TRUE(delegate().openNext());
    ASSERT_TRUE(playing(third));
    EXPECT_EQ(enabledLanguage(MediaType::subtitle), "ger");
    // Turned off (j past the last), they stay off over its restart at the end of the list.
    press(Qt::Key_J);
    EXPECT_EQ(enabledLanguage(MediaType::subtitle), "(off)");
    movie()->restartAfterEnd();
    ASSERT_TRUE(test::spinUntil([&] { return movie()->replaying(); }, 30));
    ASSERT_TRUE(playing(third));
    EXPECT_EQ(enabledLanguage(MediaType::subtitle), "(off)");
    // Off follows back to the first film too.
    ASSERT_TRUE(delegate().openPrevious());
    ASSERT_TRUE(delegate().openPrevious());
    ASSERT_TRUE(playing(first));
    EXPECT_EQ(enabledLanguage(MediaType::subtitle), "(off)");
}

}  // namespace
}  // namespace zv

// Opening files: the kind letter in the name, the content when there is none, and the window
// each kind gets.
#include <QDir>
#include <QFile>
#include <filesystem>

#include "AppTestSupport.h"
#include "app/ContentKind.h"
#include "app/MovieController.h"
#include "app/PictureController.h"
#include "app/Translations.h"
#include "support/Media.h"

namespace zv {
namespace {

using test::AppTest;

struct KindCase {
    const char* name;    // file name (may have folders in front)
    const char* source;  // what the file holds: "film", "music", "picture", "text", or
                         // "manifest" (an HLS playlist whose one entry is a generated film)
    ContentKind expected;
};

class ContentKindTest : public AppTest, public ::testing::WithParamInterface<KindCase> {};

// Files are made in a scratch folder from the generated media, under the case's name.
QString makeFile(const test::TempDir& dir, const KindCase& c) {
    const QString path = QString::fromStdString(dir.file(c.name));
    QDir().mkpath(QFileInfo(path).path());
    const std::string source = c.source;
    if (source == "picture") {
        test::writePicture(path, 64, 48);
    } else if (source == "text") {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("a shopping list, not media\n");
    } else if (source == "manifest") {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(
            "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" +
            QFile::encodeName(QFileInfo(QString::fromStdString(test::mediaPath("av_h264_aac.ts")))
                                  .absoluteFilePath()) +
            "\n#EXT-X-ENDLIST\n");
    } else {
        const std::string media =
            test::mediaPath(source == "film" ? "av_short_1s.mp4" : "music.mp3");
        QFile::copy(QString::fromStdString(media), path);
    }
    return path;
}

TEST_P(ContentKindTest, OpensByLetterElseByContent) {
    // A folder for each row, so the four rows named "noextension" cannot meet each other's file.
    test::TempDir dir;
    const QString path = makeFile(dir, GetParam());
    EXPECT_EQ(contentKindOf(path), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, ContentKindTest,
                         ::testing::Values(KindCase{"x_f.mp4", "film", ContentKind::film},
                                           KindCase{"x_m.mp3", "music", ContentKind::music},
                                           KindCase{"x_p.png", "picture", ContentKind::picture},
                                           KindCase{"x_j.png", "picture", ContentKind::picture},
                                           // Other characters after the "_" are just part
                                           // of the name.
                                           KindCase{"x_q.png", "picture", ContentKind::picture},
                                           KindCase{"trip_2.mp4", "film", ContentKind::film},
                                           KindCase{"scan_a.png", "picture", ContentKind::picture},
                                           KindCase{"take_2", "music", ContentKind::music},
                                           // The letter decides, not the content.
                                           KindCase{"x_m.mp4", "film", ContentKind::music},
                                           // No letter: extension, then what the file is.
                                           KindCase{"holiday.mp4", "film", ContentKind::film},
                                           KindCase{"my_holiday.mp3", "music", ContentKind::music},
                                           KindCase{"clip_", "film", ContentKind::film},
                                           KindCase{"noextension", "picture", ContentKind::picture},
                                           KindCase{"noextension", "music", ContentKind::music},
                                           KindCase{"noextension", "film", ContentKind::film},
                                           // A playlist is not followed to learn what it is.
                                           KindCase{"noextension", "manifest", ContentKind::none},
                                           // A letter in a folder name is not the file's.
                                           KindCase{"x_p/clip.mp4", "film", ContentKind::film},
                                           KindCase{"x_f/song.mp3", "music", ContentKind::music}),
                         [](const ::testing::TestParamInfo<KindCase>& param) {
                             std::string name = std::to_string(param.index) + "_" +
                                                param.param.name + "_" + param.param.source;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A null QChar means no letter. "my_holiday" has seven characters after its underscore and "x_"
// has none, so neither counts; exactly one is needed.
TEST(KindLetter, IsTheCharacterBeforeTheExtensionAfterTheLastUnderscore) {
    EXPECT_EQ(kindLetter("/a/b/x_f.mp4"), u'f');
    // File URLs are taken as well as plain paths, and of several underscores the last one decides:
    // m, not z.
    EXPECT_EQ(kindLetter("file:///a/b/y_z_m.mp3"), u'm');
    EXPECT_EQ(kindLetter("/a/x_f/clip.mp4"), QChar());
    EXPECT_EQ(kindLetter("/a/my_holiday.mp4"), QChar());
    EXPECT_EQ(kindLetter("/a/x_.mp4"), QChar());
    EXPECT_EQ(kindLetter("x_t"), u't');
}

class OpeningTest : public AppTest {
  protected:
    // Shared by all files of one test, so each needs a name of its own.
    test::TempDir dir;
    QString file(const char* name, const char* source) {
        // makeFile does not read the expected kind; none only fills the field.
        return makeFile(dir, KindCase{name, source, ContentKind::none});
    }
};

TEST_F(OpeningTest, EachKindGetsItsWindow) {
    ASSERT_TRUE(delegate().openContent(file("x_f.mp4", "film")));
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->beMusic());
    EXPECT_EQ(delegate().window()->windowTitle(), "x_f.mp4");
    EXPECT_EQ(delegate().movieFile(), movie->url());
    EXPECT_EQ(delegate().window()->titlebarAccessoryCount(), 0);

    ASSERT_TRUE(delegate().openContent(file("x_p.png", "picture")));
    auto* picture = qobject_cast<PictureController*>(delegate().window()->contentViewController());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(delegate().window()->windowTitle(), "x_p.png");
    EXPECT_EQ(delegate().window()->titlebarAccessoryCount(), 1);

    AppWindow* before = delegate().window();
    EXPECT_FALSE(delegate().openContent(file("notes_q.txt", "text")));
    EXPECT_EQ(delegate().window(), before);
}

// What opens nothing at start-up is named in a message, and the panel asks again; a file that
// is not there says so.
TEST_F(OpeningTest, WhatOpensNothingIsToldAndThePanelAsksAgain) {
    panelAnswers.push_back(file("notes.txt", "text"));
    panelAnswers.push_back(QString::fromStdString(dir.file("gone.mp4")));
    EXPECT_FALSE(delegate().applicationDidFinishLaunching());
    EXPECT_EQ(panels.size(), 3u) << "the panel asks again after each";
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0], localized("Open.cannotOpen").arg("notes.txt"));
    EXPECT_EQ(alerts[1], localized("Open.notThere").arg("gone.mp4"));
    EXPECT_EQ(delegate().window(), nullptr);
}

TEST_F(OpeningTest, CancelledStartPanelOpensNothing) {
    // No answer was queued, which counts as cancelling the panel: it is shown once and no window
    // is made.
    EXPECT_FALSE(delegate().applicationDidFinishLaunching());
    EXPECT_EQ(panels.size(), 1u);
    EXPECT_EQ(delegate().window(), nullptr);
}

TEST_F(OpeningTest, FileArgumentOpensWithoutPanel) {
    EXPECT_TRUE(delegate().applicationDidFinishLaunching(file("song_m.mp3", "music")));
    EXPECT_TRUE(panels.empty());
    ASSERT_NE(delegate().window(), nullptr);
}

TEST_F(OpeningTest, MusicWindowIsFixedUntilAFilmComes) {
    ASSERT_TRUE(delegate().openContent(file("x_m.mp3", "music")));
    AppWindow* window = delegate().window();
    auto* movie = qobject_cast<MovieController*>(window->contentViewController());
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->beMusic());
    EXPECT_EQ(window->size(), QSize(MovieController::kMusicWidth, MovieController::kMusicHeight));
    EXPECT_FALSE(window->isResizable());
    // Equal minimum and maximum sizes are what hold the music window at its size; the film below
    // must undo this as well as the resizable flag.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    // Browse to a film in the same window: resizable again, same controller.
    panelAnswers.push_back(file("y_f.mp4", "film"));
    // The answer is queued first because the panel is asked during this call, and the checks below
    // expect the film to be in place when it returns.
    delegate().browseFromMovieWindow();
    EXPECT_EQ(window->contentViewController(), movie);
    EXPECT_FALSE(movie->beMusic());
    EXPECT_TRUE(window->isResizable());
    EXPECT_NE(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->windowTitle(), "y_f.mp4");
    // Browsing to another file is a fresh start, not a replay, even though the controller is
    // reused.
    EXPECT_FALSE(movie->replaying());

    // And to a picture: the same window gets the picture controller and the title-bar buttons.
    panelAnswers.push_back(file("z_p.png", "picture"));
    delegate().browseFromMovieWindow();
    EXPECT_EQ(delegate().window(), window);
    // The controller is looked up afresh: movie was the content until now, but a picture replaces
    // it while the window stays.
    EXPECT_NE(qobject_cast<PictureController*>(window->contentViewController()), nullptr);
    EXPECT_EQ(window->titlebarAccessoryCount(), 1);
}

TEST_F(OpeningTest, RestartAfterEndReloadsTheSameFileAndTitle) {
    ASSERT_TRUE(delegate().openContent(file("x_f.mp4", "film")));
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    const QString first = movie->url();
    // A wrong title is set on purpose, so the check below passes only if the restart writes the
    // file name again.
    delegate().window()->setWindowTitle("something else");
    movie->restartAfterEnd();
    // The restart need not be finished when restartAfterEnd returns, so events are run until
    // replaying() turns true; the URL and title are compared after that.
    ASSERT_TRUE(test::spinUntil([&] { return movie->replaying(); }));
    EXPECT_EQ(movie->url(), first);
    EXPECT_EQ(delegate().window()->windowTitle(), "x_f.mp4");
    // A null URL resets the player instead of failing.
    movie->setUrl({});
    // Nothing is checked after this call: the test passes if loading without a file returns
    // normally.
    movie->load();
}

}  // namespace
}  // namespace zv

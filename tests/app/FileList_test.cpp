// Stepping through files: natural order, the folder listed by kind, files that vanished passed
// over, and what the viewer remembers between runs.
#include "app/FileList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <algorithm>
#include <map>

#include "AppTestSupport.h"
#include "app/MovieController.h"
#include "app/PictureController.h"
#include "app/Translations.h"
#include "app/ViewerSettings.h"
#include "player/OrvPlayerLayer.h"
#include "support/Media.h"
#include "ui/MacVideoPlayerView.h"

namespace zv {
namespace {

TEST(NaturalOrder, NumbersByValueCaseIgnored) {
    const QStringList expected = {"a.mp4",         "B.mp4",      "clip2.mp4",    "clip10.mp4",
                                  "clip010b.mp4",  "clip11.mp4", "Ferien 1.jpg", "ferien 2.jpg",
                                  "ferien 12.jpg", "ü.png"};
    QStringList shuffled = expected;
    std::reverse(shuffled.begin(), shuffled.end());
    std::swap(shuffled[1], shuffled[6]);
    std::sort(shuffled.begin(), shuffled.end(), naturalLess);
    EXPECT_EQ(shuffled, expected);
    // Equal but for case or leading zeros: still a strict order.
    EXPECT_NE(naturalLess("a1", "A1"), naturalLess("A1", "a1"));
    EXPECT_NE(naturalLess("x01", "x1"), naturalLess("x1", "x01"));
    EXPECT_FALSE(naturalLess("same", "same"));
}

QString touch(const QString& folder, const QString& name, const QByteArray& bytes = "x") {
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

// A folder is listed by what steps with the opened file in natural order, on a worker (from a
// film: films, music and pictures); a file that vanished is passed over; the list does not wrap.
TEST(FileList, ListsTheFolderByKindAndPassesOverVanishedFiles) {
    test::appForTests();
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.file(""));
    const QString first = touch(folder, "ep1.mkv");
    touch(folder, "ep10.mp4");
    const QString gone = touch(folder, "ep2.webm");
    touch(folder, "ep3_f.bin");  // a film by its kind letter
    touch(folder, "cover.jpg");  // a picture: the movie window steps to it too
    touch(folder, "notes.txt");
    touch(folder, "with\nnewline [1] ü.mp3");
    FileList list;
    list.listFolderOf(first);
    ASSERT_TRUE(test::spinUntil([&] { return list.files().size() > 1; }));
    QStringList names;
    for (const QString& path : list.files()) names << QFileInfo(path).fileName();
    EXPECT_EQ(names, (QStringList{"cover.jpg", "ep1.mkv", "ep2.webm", "ep3_f.bin", "ep10.mp4",
                                  "with\nnewline [1] ü.mp3"}));
    EXPECT_TRUE(list.hasPrevious());
    QFile::remove(gone);
    EXPECT_EQ(QFileInfo(list.next().value_or("")).fileName(), "ep3_f.bin");
    EXPECT_EQ(QFileInfo(list.next().value_or("")).fileName(), "ep10.mp4");
    EXPECT_TRUE(list.next());
    EXPECT_FALSE(list.hasNext());
    EXPECT_FALSE(list.next()) << "the list wrapped";
    EXPECT_EQ(QFileInfo(list.previous().value_or("")).fileName(), "ep10.mp4");
    EXPECT_EQ(QFileInfo(list.previous().value_or("")).fileName(), "ep3_f.bin");
    EXPECT_EQ(QFileInfo(list.previous().value_or("")).fileName(), "ep1.mkv");
}

// The settings come back in the next run; a settings file of garbage is left as it is and gives
// the defaults.
TEST(ViewerSettings, RoundTripAndGarbage) {
    test::appForTests();
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("viewer.conf"));
    {
        ViewerSettings settings(path);
        settings.setVolume(0.3f, true);
        settings.noteLeftAt("/films/long film [1].mkv", 754, 5400);
        settings.noteLeftAt("/films/short.mp4", 100, 120);    // under five minutes
        settings.noteLeftAt("/films/ended.mp4", 5395, 5400);  // at its end
        settings.save();
    }
    {
        ViewerSettings settings(path);
        EXPECT_FLOAT_EQ(settings.volume(), 0.3f);
        EXPECT_TRUE(settings.muted());
        EXPECT_EQ(settings.resumePosition("/films/long film [1].mkv").value_or(0), 754);
        EXPECT_FALSE(settings.resumePosition("/films/short.mp4"));
        EXPECT_FALSE(settings.resumePosition("/films/ended.mp4"));
    }
    const QByteArray garbage("\x00\xff[[[=\n\x01volume=loud\n\xfe\xfe", 24);
    const QString broken = QString::fromStdString(dir.file("broken.conf"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(garbage);
    file.close();
    {
        ViewerSettings settings(broken);
        EXPECT_FLOAT_EQ(settings.volume(), 1.0f);
        EXPECT_FALSE(settings.muted());
        settings.setVolume(0.5f, false);
        settings.noteLeftAt("/films/x.mkv", 600, 3600);
        settings.save();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // Either left untouched, or (a file QSettings could read after all) readable again.
    if (after != garbage) {
        EXPECT_FLOAT_EQ(ViewerSettings(broken).volume(), 0.5f);
    }
}

class SteppingTest : public test::AppTest {
  protected:
    test::TempDir dir;
    QString folder() { return QString::fromStdString(dir.file("")); }
    QString picture(const QString& name, QColor colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QDir(folder()).filePath(name);
        image.save(path, "png");
        return path;
    }
    // Two films of a folder opened together, the first with a subtitle file of the command line.
    struct TwoFilms {
        QString first, second, given;
        MovieController* movie = nullptr;
        std::vector<std::string> subtitleFiles() const {
            const auto& options = movie->playerView()->playerLayer().options();
            return options ? options->subtitleFiles : std::vector<std::string>{};
        }
    };
    TwoFilms openTwoFilms() {
        TwoFilms films{QDir(folder()).filePath("a1.mp4"), QDir(folder()).filePath("a2.mp4"),
                       touch(folder(), "given.srt", "1\n00:00:00,000 --> 00:01:00,000\nA\n\n")};
        const QString film = QString::fromStdString(test::mediaPath("unsubtitled.mp4"));
        EXPECT_TRUE(QFile::copy(film, films.first) && QFile::copy(film, films.second));
        MovieController::setCommandLineSubtitleFiles({films.given}, films.first);
        EXPECT_TRUE(delegate().openFiles({films.first, films.second}));
        films.movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
        EXPECT_NE(films.movie, nullptr);
        return films;
    }
    PictureController* pictureController() {
        return delegate().window()
                   ? qobject_cast<PictureController*>(delegate().window()->contentViewController())
                   : nullptr;
    }
};

// The picture window steps through its folder: a broken picture in the middle says so and is
// stepped past; music among the pictures is not in their list.
TEST_F(SteppingTest, PicturesOfAFolderOneAfterAnotherPastABrokenOne) {
    const QString a = picture("a1.png", Qt::red);
    touch(folder(), "a2.png", "not a picture");
    const QString c = picture("a10.png", Qt::blue);
    touch(folder(), "a3.mp3");
    ASSERT_TRUE(delegate().openContent(a));
    ASSERT_TRUE(test::spinUntil([&] { return delegate().fileList().files().size() == 3; }));
    EXPECT_FALSE(delegate().openNext()) << "the broken picture opened";
    EXPECT_EQ(pictureController()->url(), a) << "the broken picture replaced the one shown";
    EXPECT_EQ(alerts.size(), 1) << "the broken picture said nothing";
    EXPECT_TRUE(delegate().openNext());
    EXPECT_EQ(pictureController()->url(), c);
    EXPECT_FALSE(delegate().openNext());
    EXPECT_TRUE(delegate().openPrevious() || delegate().openPrevious());
    EXPECT_EQ(pictureController()->url(), a);
}

// Files dropped on the window: one of them opens by its kind and the ones of its window's kind
// form the list; a folder opens its first file; what cannot be opened is said and changes nothing.
TEST_F(SteppingTest, DroppedFilesOpenByKindAndFormTheList) {
    const QString a = picture("b1.png", Qt::red);
    const QString b = picture("b2.png", Qt::green);
    ASSERT_TRUE(delegate().openContent(a));
    AppWindow* window = delegate().window();
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(delegate().window(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(delegate().window(), &event);
        test::settle();
    };
    const QString text = touch(folder(), "readme.txt", "hello");
    drop({QUrl::fromLocalFile(text)});
    EXPECT_EQ(delegate().window(), window);
    EXPECT_EQ(pictureController()->url(), a);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].contains("readme.txt")) << alerts[0].toStdString();
    drop({QUrl(QStringLiteral("https://example.com/x.png"))});
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(pictureController()->url(), a);

    drop({QUrl::fromLocalFile(b), QUrl::fromLocalFile(text), QUrl::fromLocalFile(a)});
    EXPECT_EQ(pictureController()->url(), b);
    EXPECT_EQ(delegate().fileList().files(), (QStringList{b, a}));

    test::TempDir other;
    const QString film = QString::fromStdString(other.file("z9.mp4"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(test::mediaPath("av_short_1s.mp4")), film));
    drop({QUrl::fromLocalFile(QString::fromStdString(other.file("")))});
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr) << "the dropped folder's film did not open";
    EXPECT_EQ(movie->url(), film);
}

// A film left part way goes on there next time, with a note; played to its end it is forgotten.
TEST_F(SteppingTest, AFilmLeftPartWayResumesAndIsForgottenAtItsEnd) {
    const QString film = QDir(folder()).filePath("long_f.mp4");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                           "-f", "lavfi", "-i", "color=c=blue:s=64x36:r=2", "-t",
                                           "320", "-c:v", "libx264", "-preset", "ultrafast", film}),
              0);
    ViewerSettings::shared().noteLeftAt(film, 120, 320);
    ASSERT_TRUE(delegate().openContent(film));
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    auto player = [&] { return movie->playerView()->playerLayer().player(); };
    ASSERT_TRUE(
        test::spinUntil([&] { return player() && player()->currentPlaybackTime() >= 119; }, 20))
        << "the film did not go on where it was left: at "
        << (player() ? player()->currentPlaybackTime() : -1) << " of "
        << (player() ? player()->duration() : -1) << ", resume "
        << ViewerSettings::shared().resumePosition(film).value_or(-1) << " state "
        << int(movie->playerView()->playerLayer().state());
    bool noted = false;
    for (auto* label : movie->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains("2:00")) noted = true;
    EXPECT_TRUE(noted) << "no note says where the film went on";

    // The restart comes once the pass has lasted its shortest time.
    movie->restartAfterEnd();
    ASSERT_TRUE(test::spinUntil([&] { return movie->replaying(); }));
    EXPECT_FALSE(ViewerSettings::shared().resumePosition(film));

    // The second pass left part way is remembered, and the next film opened in the window goes
    // on where it was left, restart or not.
    ASSERT_TRUE(test::spinUntil([&] { return player() && player()->isPreparedToPlay(); }, 20));
    movie->playerView()->seek(200);
    ASSERT_TRUE(
        test::spinUntil([&] { return player() && player()->currentPlaybackTime() >= 199; }, 20));
    const QString next = QDir(folder()).filePath("long2_f.mp4");
    ASSERT_TRUE(QFile::copy(film, next));
    ViewerSettings::shared().noteLeftAt(next, 60, 320);
    ASSERT_TRUE(delegate().openFiles({next}));
    EXPECT_GE(ViewerSettings::shared().resumePosition(film).value_or(0), 199)
        << "the second pass's place was forgotten";
    EXPECT_TRUE(
        test::spinUntil([&] { return player() && player()->currentPlaybackTime() >= 59; }, 20))
        << "the next film did not go on where it was left: at "
        << (player() ? player()->currentPlaybackTime() : -1);
}

// A subtitle file of the command line belongs to the film it was given with: the next film of
// the list does not get it. A restart at the end keeps the subtitle files dropped on the film and
// its subtitle delay.
TEST_F(SteppingTest, SubtitleFilesAndDelayStayWithTheirFilm) {
    TwoFilms films = openTwoFilms();
    ASSERT_NE(films.movie, nullptr);
    const auto& [first, second, given, movie] = films;
    const QString dropped =
        touch(folder(), "dropped.srt", "1\n00:00:00,000 --> 00:01:00,000\nB\n\n");
    auto files = [&] { return films.subtitleFiles(); };
    auto player = [&] { return movie->playerView()->playerLayer().player(); };
    EXPECT_EQ(files(), std::vector<std::string>{given.toStdString()});

    ASSERT_TRUE(delegate().openNext());
    EXPECT_EQ(movie->url(), second);
    EXPECT_TRUE(files().empty()) << "the next film got the first film's subtitle file";

    ASSERT_TRUE(test::spinUntil([&] { return player() && player()->isPreparedToPlay(); }, 20));
    ASSERT_TRUE(movie->addSubtitleFile(dropped));
    player()->setSubtitleDelay(0.3);
    movie->restartAfterEnd();
    ASSERT_TRUE(test::spinUntil([&] { return movie->replaying(); }));
    EXPECT_EQ(files(), std::vector<std::string>{dropped.toStdString()});
    ASSERT_TRUE(player());
    EXPECT_DOUBLE_EQ(player()->subtitleDelay(), 0.3);
    MovieController::setCommandLineSubtitleFiles({});
}

// Files a later start handed over open in the window with the subtitle files given with them;
// the film shown before keeps its own, and what is no file is told.
TEST_F(SteppingTest, HandedOverFilmsOpenWithTheirSubtitleFilesAndTheFirstKeepsItsOwn) {
    TwoFilms films = openTwoFilms();
    ASSERT_NE(films.movie, nullptr);
    const auto& [first, second, given, movie] = films;
    const QString handed = touch(folder(), "handed.srt", "1\n00:00:00,000 --> 00:01:00,000\nB\n\n");
    auto files = [&] { return films.subtitleFiles(); };

    ASSERT_TRUE(delegate().receiveHandover(
        {{QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded)}, {handed}, {}}));
    ASSERT_TRUE(test::spinUntil([&] { return movie->url() == second; }));
    EXPECT_EQ(files(), std::vector<std::string>{handed.toStdString()});
    ASSERT_TRUE(delegate().openPrevious());
    EXPECT_EQ(movie->url(), first);
    EXPECT_EQ(files(), std::vector<std::string>{given.toStdString()})
        << "the first film lost the subtitle file it was given with";
    EXPECT_TRUE(alerts.empty()) << alerts.front().toStdString();

    ASSERT_TRUE(delegate().receiveHandover({{"https://example.org/film.mp4"}, {}, {}}));
    ASSERT_TRUE(test::spinUntil([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts.front(), localized("Open.onlyFiles"));
    EXPECT_EQ(movie->url(), first);
    MovieController::setCommandLineSubtitleFiles({});
}

// Subtitle files dropped on a playing film become its tracks (a broken one greyed) instead of
// replacing the film; the one that reads is shown.
TEST_F(SteppingTest, SubtitleFilesDroppedOnAFilmBecomeItsTracks) {
    const QString film = QDir(folder()).filePath("talk.mkv");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(test::mediaPath("subtitled.mkv")), film));
    test::TempDir other;
    const QString good = QString::fromStdString(other.file("extra.de.srt"));
    touch(QString::fromStdString(other.file("")), "extra.de.srt",
          "1\n00:00:00,000 --> 00:01:00,000\nHALLO\n\n");
    const QString broken = QString::fromStdString(test::mediaPath("subtitles_broken.srt"));
    ASSERT_TRUE(delegate().openContent(film));
    auto* movie = qobject_cast<MovieController*>(delegate().window()->contentViewController());
    ASSERT_NE(movie, nullptr);
    auto player = [&] { return movie->playerView()->playerLayer().player(); };
    ASSERT_TRUE(test::spinUntil([&] { return player() && player()->isPreparedToPlay(); }, 20));
    const size_t before = player()->tracks(MediaType::subtitle).size();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(good), QUrl::fromLocalFile(broken)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(delegate().window(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(delegate().window(), &drop);
    test::settle();

    EXPECT_EQ(delegate().window()->contentViewController(), movie) << "the drop replaced the film";
    EXPECT_EQ(movie->url(), film);
    EXPECT_TRUE(alerts.empty()) << alerts.front().toStdString();
    const auto tracks = player()->tracks(MediaType::subtitle);
    ASSERT_EQ(tracks.size(), before + 2);
    std::map<std::string, bool> playable;
    for (const auto& track : tracks) playable[track->name()] = track->isPlayable();
    bool goodPlayable = false, brokenGreyed = false;
    for (const auto& [name, can] : playable) {
        if (name.find("extra.de.srt") != std::string::npos) goodPlayable = can;
        if (name.find("subtitles_broken.srt") != std::string::npos) brokenGreyed = !can;
    }
    EXPECT_TRUE(goodPlayable) << "the dropped subtitle file is not a track that plays";
    EXPECT_TRUE(brokenGreyed) << "the broken subtitle file is not a greyed track";
}

}  // namespace
}  // namespace zv

// The built viewer given a file of a folder of films, as a person and the desktop drive it: n
// and p step through the folder in natural order past a file that vanished, playerctl next,
// previous, volume and open do what they say, and the volume is there again in the next run.
// Needs an X server, a session bus, xdotool, playerctl and the test media.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdlib>
#include <functional>

#include "support/Process.h"

namespace {

using zv::test::run;
using zv::test::waitFor;

QString title() { return run("playerctl", {"metadata", "xesam:title"}); }

class BrowsingClient : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* media = std::getenv("ZV_TEST_MEDIA");
        if (!std::getenv("DISPLAY") || !media ||
            QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("playerctl").isEmpty() ||
            !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs an X server, a session bus, xdotool, playerctl and the media";
        // 30 s: no film of the folder ends while the test steps (the end plays the next one).
        const QString clip = QString::fromLocal8Bit(media) + "/tc_h264_gop10s.mp4";
        for (const char* name : {"ep1.mp4", "ep2.mp4", "ep3.mp4", "ep10.mp4"})
            ASSERT_TRUE(QFile::copy(clip, folder.filePath(name)));
        QFile(folder.filePath("notes.txt")).open(QIODevice::WriteOnly);
    }
    void TearDown() override { stop(); }
    void start(const QString& file) {
        viewer.setProcessEnvironment(zv::test::viewerEnvironment(config.path()));
        viewer.start(QStringLiteral(ZV_VIEWER_PATH), {file});
        ASSERT_TRUE(viewer.waitForStarted());
    }
    void stop() { zv::test::endProcess(viewer, 10000); }
    // Presses a key in the viewer's window (found by its title, the file's name).
    void key(const QString& window, const char* keys) {
        const QString id =
            run("xdotool", {"search", "--name", "^" + QRegularExpression::escape(window) + "$"})
                .split('\n')
                .first();
        ASSERT_FALSE(id.isEmpty()) << "no window " << window.toStdString();
        run("xdotool", {"windowfocus", "--sync", id});
        run("xdotool", {"key", "--window", id, keys});
    }
    QTemporaryDir folder, config;
    QProcess viewer;
};

TEST_F(BrowsingClient, KeysAndTheDesktopStepThroughTheFolderAndTheVolumeIsKept) {
    start(folder.filePath("ep1.mp4"));
    ASSERT_TRUE(waitFor([] { return title() == "ep1.mp4"; }, 15000)) << title().toStdString();
    EXPECT_TRUE(waitFor(
        [] { return run("playerctl", {"previous"}).isEmpty() && title() == "ep1.mp4"; }, 2000));
    key("ep1.mp4", "n");
    EXPECT_TRUE(waitFor([] { return title() == "ep2.mp4"; }, 10000)) << title().toStdString();
    QFile::remove(folder.filePath("ep3.mp4"));
    key("ep2.mp4", "n");
    EXPECT_TRUE(waitFor([] { return title() == "ep10.mp4"; }, 10000))
        << "the vanished file was not passed over: " << title().toStdString();
    // The last one: next does nothing (previous then goes to the file before the last, which it
    // would not after a step past the end).
    run("playerctl", {"next"});
    run("playerctl", {"previous"});
    EXPECT_TRUE(waitFor([] { return title() == "ep2.mp4"; }, 10000)) << title().toStdString();

    run("playerctl", {"volume", "0.3"});
    EXPECT_TRUE(waitFor([] { return run("playerctl", {"volume"}).startsWith("0.3"); }, 5000))
        << run("playerctl", {"volume"}).toStdString();
    run("playerctl", {"open", QUrl::fromLocalFile(folder.filePath("ep1.mp4")).toString()});
    EXPECT_TRUE(waitFor([] { return title() == "ep1.mp4"; }, 10000)) << title().toStdString();

    // Music opened over the bus: the desktop sees its tags and its cover.
    const QString song =
        QString::fromLocal8Bit(std::getenv("ZV_TEST_MEDIA")) + "/music_cover_id3v23.mp3";
    run("playerctl", {"open", QUrl::fromLocalFile(song).toString()});
    EXPECT_TRUE(waitFor([] { return title() == QString::fromUtf8("Grüße aus Köln"); }, 10000))
        << title().toStdString();
    EXPECT_EQ(run("playerctl", {"metadata", "xesam:artist"}), QString::fromUtf8("Anna Müller"));
    EXPECT_EQ(run("playerctl", {"metadata", "xesam:album"}), QString::fromUtf8("Straßenmusik"));
    const QUrl art(run("playerctl", {"metadata", "mpris:artUrl"}));
    EXPECT_TRUE(art.isLocalFile() && QFile::exists(art.toLocalFile()))
        << art.toString().toStdString();
    EXPECT_FALSE(run("playerctl", {"metadata", "mpris:length"}).isEmpty());

    // Ended as the desktop session ends it (SIGTERM): the next run starts at the volume this
    // one ended with.
    viewer.terminate();
    EXPECT_TRUE(viewer.waitForFinished(10000)) << "SIGTERM did not end the viewer";
    stop();
    start(folder.filePath("ep2.mp4"));
    ASSERT_TRUE(waitFor([] { return title() == "ep2.mp4"; }, 15000));
    EXPECT_TRUE(waitFor([] { return run("playerctl", {"volume"}).startsWith("0.3"); }, 5000))
        << run("playerctl", {"volume"}).toStdString();
}

}  // namespace

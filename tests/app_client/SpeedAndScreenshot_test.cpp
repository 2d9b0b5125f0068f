// The built viewer as a person and the desktop drive it: the speed keys change the rate the
// desktop's media controls read, a rate the desktop sets is stepped on from, and s writes the
// picture shown into the desktop's pictures folder under the film's name and the time, the
// picture in it being the one on the screen (the film carries its time in its picture). Needs
// an X server, a session bus, xdotool, playerctl, dbus-send, ffmpeg and the test media.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "support/FrameCode.h"
#include "support/Process.h"

namespace {

using zv::test::run;
using zv::test::waitFor;

class SpeedAndScreenshotClient : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* media = std::getenv("ZV_TEST_MEDIA");
        if (!std::getenv("DISPLAY") || !media ||
            QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("playerctl").isEmpty() ||
            QStandardPaths::findExecutable("dbus-send").isEmpty() ||
            !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs an X server, a session bus, xdotool, playerctl, dbus-send and "
                            "the media";
        film = folder.filePath("Trip to the sea.mp4");
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(media) + "/tc_h264_gop10s.mp4", film));
        // The desktop's pictures folder, as XDG's user folders name it.
        pictures = folder.filePath("Bilder");
        QFile dirs(QDir(config.path()).filePath("user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"" + pictures.toUtf8() + "\"\n");
    }
    void TearDown() override { zv::test::endProcess(viewer, 10000); }

    // The viewer's bus name, once it is there.
    QString busName() const {
        for (const QString& name : run("playerctl", {"-l"}).split('\n'))
            if (name.startsWith("zorvan")) return "org.mpris.MediaPlayer2." + name;
        return {};
    }
    QString property(const char* name) const {
        return run("dbus-send",
                   {"--session", "--print-reply", "--dest=" + busName(), "/org/mpris/MediaPlayer2",
                    "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                    QString("string:") + name});
    }
    // The Rate the desktop reads; NaN when it cannot be read.
    double rate() const {
        const auto match = QRegularExpression("double ([0-9.]+)").match(property("Rate"));
        return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
    }
    void setRate(double value) const {
        run("dbus-send",
            {"--session", "--print-reply", "--dest=" + busName(), "/org/mpris/MediaPlayer2",
             "org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
             "string:Rate", "variant:double:" + QString::number(value)});
    }
    // The X screen as it is now, without the pointer.
    QImage grabScreen() const {
        const QString shot = folder.filePath("screen.png");
        const QString size = run("xdotool", {"getdisplaygeometry"}).replace(' ', 'x');
        run("ffmpeg",
            {"-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size", size,
             "-i", QString::fromLocal8Bit(std::getenv("DISPLAY")), "-frames:v", "1", shot});
        return QImage(shot);
    }
    void key(const char* keys) {
        const QString id =
            run("xdotool", {"search", "--name", "^" + QRegularExpression::escape(title) + "$"})
                .split('\n')
                .first();
        ASSERT_FALSE(id.isEmpty()) << "no window " << title.toStdString();
        run("xdotool", {"windowfocus", "--sync", id});
        run("xdotool", {"key", "--window", id, keys});
    }

    QTemporaryDir folder, config;
    QString film, pictures;
    const QString title = "Trip to the sea.mp4";
    QProcess viewer;
};

TEST_F(SpeedAndScreenshotClient, SpeedKeysReachTheDesktopAndTheScreenshotShowsItsTime) {
    viewer.setProcessEnvironment(zv::test::viewerEnvironment(config.path()));
    viewer.start(QStringLiteral(ZV_VIEWER_PATH), {film});
    ASSERT_TRUE(viewer.waitForStarted());
    ASSERT_TRUE(waitFor(
        [&] {
            return run("playerctl", {"metadata", "xesam:title"}) == title && !busName().isEmpty();
        },
        15000));
    ASSERT_TRUE(waitFor([] { return run("playerctl", {"status"}) == "Playing"; }, 15000));

    // ] twice: one and a half times; the desktop reads it. Backspace: normal again.
    key("bracketright");
    key("bracketright");
    EXPECT_TRUE(waitFor([&] { return rate() == 1.5; }, 5000)) << rate();
    key("BackSpace");
    EXPECT_TRUE(waitFor([&] { return rate() == 1.0; }, 5000)) << rate();
    // The desktop sets half speed; [ goes on down from there.
    setRate(0.5);
    EXPECT_TRUE(waitFor([&] { return rate() == 0.5; }, 5000)) << rate();
    key("bracketleft");
    EXPECT_TRUE(waitFor([&] { return rate() == 0.25; }, 5000)) << rate();
    key("BackSpace");
    ASSERT_TRUE(waitFor([&] { return rate() == 1.0; }, 5000)) << rate();

    // Paused where it stands: s writes the picture on screen, named by the time shown.
    ASSERT_TRUE(waitFor([] { return run("playerctl", {"position"}).toDouble() > 3.0; }, 15000));
    run("playerctl", {"pause"});
    ASSERT_TRUE(waitFor([] { return run("playerctl", {"status"}) == "Paused"; }, 5000));
    const double stands = run("playerctl", {"position"}).toDouble();
    std::optional<zv::test::FrameCodeReading> onScreen;
    ASSERT_TRUE(waitFor(
        [&] { return (onScreen = zv::test::readFrameCode(grabScreen())).has_value(); }, 10000))
        << "no film on the screen";
    key("s");
    const int whole = int(stands);
    const QString name = QString("Trip to the sea 00-%1-%2.png")
                             .arg(whole / 60, 2, 10, QChar('0'))
                             .arg(whole % 60, 2, 10, QChar('0'));
    const QString saved = QDir(pictures).filePath(name);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(saved); }, 10000))
        << "no " << name.toStdString() << " in " << pictures.toStdString() << ": "
        << QDir(pictures).entryList(QDir::Files).join(", ").toStdString();
    QImage image;
    // Written whole before it is there under its name.
    ASSERT_TRUE(image.load(saved));
    EXPECT_EQ(image.size(), QSize(640, 360)) << "not at the film's own size";
    const auto code = zv::test::readFrameCode(image);
    ASSERT_TRUE(code) << "no film's picture in the screenshot";
    EXPECT_EQ(code->seconds, onScreen->seconds) << "not the picture on the screen";
    EXPECT_EQ(code->picture, QRect(0, 0, 640, 360)) << "something lies over the picture";
    // The picture of where the film stands; a busy machine may show it a few pictures behind
    // the clock when it pauses.
    EXPECT_NEAR(code->seconds, stands, 0.5);
}

}  // namespace

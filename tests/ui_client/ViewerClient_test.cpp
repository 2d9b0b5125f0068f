// The built viewer as a user meets it, under the test X server: xdotool moves the pointer and
// presses keys, playerctl asks the desktop's media interface, and the screen is read back.
// Needs an X server (not Qt's offscreen platform), a session bus, xdotool and playerctl.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

#include "support/Process.h"

namespace {

using zv::test::run;

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    bool held = done();  // the first time it holds is the answer
    while (!held && clock.elapsed() < limitMs) {
        pump(50);
        held = done();
    }
    return held;
}

// Pixels of the time slider's fill colour (0, 164, 255) on the screen: only the shown controls
// have it. The screen is read by ffmpeg's X11 grabber, so this process needs no X connection
// of its own.
int sliderFillPixels(const QString& saveAs) {
    const QString size = run("xdotool", {"getdisplaygeometry"}).replace(' ', 'x');
    run("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-video_size", size, "-i",
                   QString::fromLocal8Bit(std::getenv("DISPLAY")), "-frames:v", "1", saveAs});
    const QImage screen(saveAs);
    if (screen.isNull()) return -1;
    int count = 0;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2) {
            const QColor c = screen.pixelColor(x, y);
            if (c.red() < 30 && std::abs(c.green() - 164) < 30 && c.blue() > 220) ++count;
        }
    return count;
}

double position() { return run("playerctl", {"position"}).toDouble(); }

TEST(ViewerClient, PointerShowsControlsTheyFadeSpacePausesAndRightArrowSeeksOnePercent) {
    const char* media = std::getenv("ZV_TEST_MEDIA");
    if (!std::getenv("DISPLAY") || !media || QStandardPaths::findExecutable("xdotool").isEmpty() ||
        QStandardPaths::findExecutable("playerctl").isEmpty() ||
        QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
        QStandardPaths::findExecutable("dbus-monitor").isEmpty() ||
        !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs an X server, a session bus, xdotool, playerctl and the test media";
    // No GUI here: QProcess and QImage need only a core application.
    static int argc = 1;
    static char name[] = "ui_client_tests";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir shots;
    const auto shot = [&](const char* what) { return shots.filePath(QString(what) + ".png"); };

    // 22 s, black with a white flash a second: the controls are the only colour on screen.
    const QString clip = QString::fromLocal8Bit(media) + "/sync_flash_beep.mp4";
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("QT_QPA_PLATFORM", "xcb");
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(ZV_VIEWER_PATH), {clip});
    ASSERT_TRUE(viewer.waitForStarted());
    ASSERT_TRUE(waitFor([] { return run("playerctl", {"status"}) == "Playing"; }, 15000))
        << "the viewer plays and answers on the bus";
    const QString window = run("xdotool", {"search", "--name", "sync_flash_beep"});
    ASSERT_FALSE(window.isEmpty());
    const QString id = window.split('\n').first();
    run("xdotool", {"windowfocus", "--sync", id});
    const QString geometry = run("xdotool", {"getwindowgeometry", "--shell", id});
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : geometry.split('\n')) {
        const auto kv = line.split('=');
        if (kv.size() != 2) continue;
        if (kv[0] == "X") x = kv[1].toInt();
        if (kv[0] == "Y") y = kv[1].toInt();
        if (kv[0] == "WIDTH") w = kv[1].toInt();
        if (kv[0] == "HEIGHT") h = kv[1].toInt();
    }
    ASSERT_GT(w, 0);

    // Pointer over the picture: the controls come up.
    run("xdotool", {"mousemove", QString::number(x + w / 2), QString::number(y + h / 2)});
    pump(100);
    run("xdotool", {"mousemove", QString::number(x + w / 2 + 10), QString::number(y + h / 2)});
    // The slider's fill grows with the time played, so right after the start it may still be
    // too short to count: the controls stay up for 5 s, and their fill is waited for within 4.
    EXPECT_TRUE(waitFor([&] { return sliderFillPixels(shot("shown")) > 20; }, 4000))
        << "the controls show while the pointer moves";

    // Still pointer, playing: they fade after 5 s of playing (longer when a loaded machine
    // makes the player wait for pictures, which does not count as playing).
    pump(5000);
    EXPECT_TRUE(waitFor([&] { return sliderFillPixels(shot("faded")) == 0; }, 20000))
        << "the controls faded out";

    run("xdotool", {"key", "--window", id, "space"});
    EXPECT_TRUE(waitFor([] { return run("playerctl", {"status"}) == "Paused"; }, 5000));

    // The arrow seeks from where the paused movie shows (the position the desktop also
    // reads) by 1 % of the duration; the seek plays on, so where it went is taken from the
    // player's Seeked signal rather than from a position that already moves again.
    pump(600);
    const double before = position();
    QProcess monitor;
    monitor.start("dbus-monitor", {"--session",
                                   "type='signal',interface='org.mpris.MediaPlayer2.Player',"
                                   "member='Seeked'"});
    ASSERT_TRUE(monitor.waitForStarted());
    pump(300);
    run("xdotool", {"key", "--window", id, "Right"});
    QString output;
    waitFor(
        [&] {
            output += QString::fromLocal8Bit(monitor.readAllStandardOutput());
            return output.contains(QStringLiteral("int64"));
        },
        15000);
    pump(500);  // a second Seeked, if any, says where it finally landed
    monitor.terminate();
    monitor.waitForFinished(2000);
    output += QString::fromLocal8Bit(monitor.readAllStandardOutput());
    const QRegularExpression int64(QStringLiteral("int64 (\\d+)"));
    double seekedTo = -1;
    for (auto it = int64.globalMatch(output); it.hasNext();)
        seekedTo = it.next().captured(1).toDouble() / 1e6;  // the last one is where it landed
    EXPECT_NEAR(seekedTo - before, 0.22, 0.1) << "1 % of 22 s";

    viewer.terminate();
    if (!viewer.waitForFinished(5000)) viewer.kill();
}

}  // namespace

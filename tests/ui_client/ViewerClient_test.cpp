// The built viewer as a user meets it, under the test X server: xdotool moves the pointer and
// presses keys, playerctl asks the desktop's media interface, and the screen is read back.
// Needs an X server (not Qt's offscreen platform), a session bus, xdotool and playerctl.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <cmath>
#include <cstdlib>

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) pump(50);
    return done();
}

// Pixels of the time slider's fill colour (0, 164, 255): only the shown controls have it.
int sliderFillPixels() {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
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
        !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs an X server, a session bus, xdotool, playerctl and the test media";
    static int argc = 1;
    static char name[] = "ui_client_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);

    // 22 s, black with a white flash a second: the controls are the only colour on screen.
    const QString clip = QString::fromLocal8Bit(media) + "/sync_flash_beep.mp4";
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "dummy");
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
    pump(700);
    EXPECT_GT(sliderFillPixels(), 20) << "the controls show while the pointer moves";

    // Still pointer, playing: they fade after 5 s.
    pump(6500);
    EXPECT_EQ(sliderFillPixels(), 0) << "the controls faded out";

    run("xdotool", {"key", "--window", id, "space"});
    EXPECT_TRUE(waitFor([] { return run("playerctl", {"status"}) == "Paused"; }, 5000));

    pump(500);
    const double before = position();
    run("xdotool", {"key", "--window", id, "Right"});
    // The seek resumes playback (the viewer's seeks play on), so the first position that
    // differs is read: the seek target plus the moment since.
    double after = before;
    waitFor([&] { return std::abs((after = position()) - before) > 0.05; }, 3000);
    EXPECT_NEAR(after - before, 0.22, 0.15) << "1 % of 22 s";

    viewer.terminate();
    if (!viewer.waitForFinished(5000)) viewer.kill();
}

}  // namespace

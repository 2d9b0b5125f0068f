// The built viewer shows the picture its clock says, as a user drives it: keys through xdotool,
// the desktop's media interface through playerctl, the X screen read back. The timed films carry
// their own time in the picture (tests/support/FrameCode.h); the clock is the position the
// viewer publishes, read just before and just after each screen read.
// Needs an X server, a session bus, xdotool, playerctl, dbus-monitor and ffmpeg.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "support/FrameCode.h"
#include "support/Process.h"

namespace {

using zv::test::FrameCodeReading;
using zv::test::run;
using zv::test::waitFor;

// One frame of the 25 fps films plus 40 ms.
constexpr double kTolerance = 0.040 + 0.040;
// Screen reads after each action: about two seconds of play.
constexpr int kLooksPerAction = 8;

bool haveTools() {
    for (const char* tool : {"xdotool", "playerctl", "ffmpeg", "dbus-monitor"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
    return std::getenv("DISPLAY") && std::getenv("ZV_TEST_MEDIA") &&
           std::getenv("DBUS_SESSION_BUS_ADDRESS");
}

QCoreApplication& coreApp() {
    // No GUI here: QProcess and QImage need only a core application.
    static int argc = 1;
    static char name[] = "ui_client_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

double position() { return run("playerctl", {"position"}).toDouble(); }

// The viewer on one film, with what the screen shows of it.
class Viewer {
  public:
    explicit Viewer(const QString& film) {
        const QString path = QString::fromLocal8Bit(std::getenv("ZV_TEST_MEDIA")) + "/" + film;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home_.path());  // nothing remembered from another run
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(ZV_VIEWER_PATH), {path});
        started_ = process_.waitForStarted() &&
                   waitFor([] { return run("playerctl", {"status"}) == "Playing"; }, 20000);
        const QString base = film.section('.', 0, 0);
        id_ = run("xdotool", {"search", "--name", base}).split('\n').first();
        if (!id_.isEmpty()) run("xdotool", {"windowfocus", "--sync", id_});
        // ZV_TEST_SHOTS names a folder that keeps the last screen read, to look at after a
        // failure.
        shot_ = std::getenv("ZV_TEST_SHOTS")
                    ? QString::fromLocal8Bit(std::getenv("ZV_TEST_SHOTS")) + "/truth.png"
                    : home_.filePath("screen.png");
    }
    ~Viewer() {
        stopMonitor();
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }

    bool ready() const { return started_ && !id_.isEmpty(); }
    void key(const QString& name) { run("xdotool", {"key", "--window", id_, name}); }

    // What the screen shows of the film now, and the clock on either side of the read.
    struct Look {
        std::optional<FrameCodeReading> reading;
        double clockBefore = 0, clockAfter = 0;
        // How far the picture is from the clock while it was read (0 inside it).
        double offset() const {
            if (!reading) return INFINITY;
            if (reading->seconds < clockBefore) return reading->seconds - clockBefore;
            if (reading->seconds > clockAfter) return reading->seconds - clockAfter;
            return 0;
        }
    };
    Look look() {
        Look l;
        l.clockBefore = position();
        const QString size = run("xdotool", {"getdisplaygeometry"}).replace(' ', 'x');
        run("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-video_size", size, "-i",
                       QString::fromLocal8Bit(std::getenv("DISPLAY")), "-frames:v", "1", shot_});
        l.clockAfter = position();
        l.reading = zv::test::readFrameCode(QImage(shot_));
        return l;
    }

    // Listens for the player's Seeked signals from here on.
    void listenForSeeks() {
        stopMonitor();
        seekOutput_.clear();
        monitor_.start("dbus-monitor", {"--session",
                                        "type='signal',interface='org.mpris.MediaPlayer2.Player',"
                                        "member='Seeked'"});
        monitor_.waitForStarted();
        // dbus-monitor prints its own subscription first: once that is out, it hears.
        waitFor(
            [&] {
                QCoreApplication::processEvents();
                seekOutput_ += QString::fromLocal8Bit(monitor_.readAllStandardOutput());
                return seekOutput_.contains("NameAcquired") || seekOutput_.size() > 0;
            },
            3000);
        seekOutput_.clear();
    }
    // Waits for the Seeked signal of the action taken since listenForSeeks.
    bool waitForSeeked() {
        const bool heard = waitFor(
            [&] {
                monitor_.waitForReadyRead(50);
                seekOutput_ += QString::fromLocal8Bit(monitor_.readAllStandardOutput());
                return seekOutput_.contains("int64");
            },
            15000);
        stopMonitor();
        return heard;
    }

    // After an action: every screen read for about two seconds shows the picture of the clock.
    void expectPicturesFollowTheClock(const char* what) {
        SCOPED_TRACE(what);
        for (int i = 0; i < kLooksPerAction; ++i) {
            const Look l = look();
            if (std::getenv("ZV_TEST_VERBOSE") && l.reading)
                std::fprintf(stderr, "%s: picture %.3f, clock %.3f-%.3f\n", what,
                             l.reading->seconds, l.clockBefore, l.clockAfter);
            ASSERT_TRUE(l.reading)
                << "no timed picture on the screen (" << shot_.toStdString() << ")";
            ASSERT_LE(std::abs(l.offset()), kTolerance)
                << "picture " << l.reading->seconds << " s, clock " << l.clockBefore << "-"
                << l.clockAfter << " s, read " << i + 1;
        }
    }

    QString id_;

  private:
    void stopMonitor() {
        if (monitor_.state() == QProcess::NotRunning) return;
        monitor_.terminate();
        monitor_.waitForFinished(2000);
    }

    QTemporaryDir home_;
    QProcess process_, monitor_;
    QString shot_, seekOutput_;
    bool started_ = false;
};

TEST(PictureTruthClient, KeysAndTheDesktopSeekToThePictureOfTheClock) {
    if (!haveTools()) GTEST_SKIP() << "needs an X server, a session bus, the tools, the media";
    coreApp();
    // 30 s, a key frame every 10 s, B-frames: every seek decodes from far behind its target.
    Viewer viewer("tc_h264_gop10s.mp4");
    ASSERT_TRUE(viewer.ready()) << "the viewer plays and its window is found";
    // (The first half second of a fresh viewer is left out: its window and drawing are still
    // being set up, and the pictures may trail by a tenth of a second or two meanwhile.)
    ASSERT_TRUE(waitFor([] { return position() >= 1.0; }, 20000));
    viewer.expectPicturesFollowTheClock("start");

    struct Action {
        const char* what;
        double from;          // played to here first
        const char* key;      // a key, or
        const char* desktop;  // a playerctl command
        const char* argument;
    };
    const Action actions[] = {
        {"Right at 5.5 s, the first seek", 5.5, "Right", nullptr, nullptr},
        {"Home at 9.5 s", 9.5, "Home", nullptr, nullptr},
        {"Left", 3.0, "Left", nullptr, nullptr},
        {"desktop position 21.3", 4.0, nullptr, "position", "21.3"},
        {"desktop seek 4 s back", 22.0, nullptr, "position", "4-"},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.what);
        ASSERT_TRUE(waitFor([&] { return position() >= a.from; }, 20000))
            << "playing to " << a.from;
        viewer.listenForSeeks();
        if (a.key) {
            viewer.key(a.key);
        } else {
            run("playerctl", {a.desktop, a.argument});
        }
        ASSERT_TRUE(viewer.waitForSeeked()) << "the player says where it went";
        viewer.expectPicturesFollowTheClock(a.what);
    }
}

// A window manager for the full-screen half (the test X server has none), while it lasts.
class WindowManager {
  public:
    WindowManager() {
        if (QStandardPaths::findExecutable("openbox").isEmpty()) return;
        process_.start("openbox", {"--sm-disable"});
        // Once it manages the screen, it names itself on the root window.
        running_ = process_.waitForStarted() &&
                   waitFor(
                       [] {
                           return !run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                                       .contains("not found");
                       },
                       5000);
    }
    ~WindowManager() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
    }
    bool running() const { return running_; }

  private:
    QProcess process_;
    bool running_ = false;
};

// The film's own shape (2:1 here; no screen has it) in the window and in full screen, within a
// pixel, once the controls have faded from over it: in square pixels, and anamorphic (480x360
// pixels three halves wide).
TEST(PictureTruthClient, ThePictureKeepsItsShapeInTheWindowAndInFullScreen) {
    if (!haveTools()) GTEST_SKIP() << "needs an X server, a session bus, the tools, the media";
    coreApp();
    const WindowManager manager;
    const auto screen = run("xdotool", {"getdisplaygeometry"}).split(' ');
    ASSERT_EQ(screen.size(), 2);
    for (const char* film : {"tc_wide.mkv", "tc_anamorphic.mkv"}) {
        SCOPED_TRACE(film);
        Viewer viewer(film);
        ASSERT_TRUE(viewer.ready()) << "the viewer plays and its window is found";
        // The controls' shades lie over the picture's top and bottom until they fade (5 s into
        // playing, the pointer still): the shape is read once they have gone, or the last
        // reading is the failure's.
        const auto settled = [&] {
            std::optional<FrameCodeReading> seen;
            waitFor(
                [&] {
                    seen = viewer.look().reading;
                    return seen && !seen->bottomCovered &&
                           std::abs(seen->picture.height() - seen->picture.width() / 2.0) <= 1.0;
                },
                30000);
            return seen;
        };
        for (const char* where : {"window", "full screen"}) {
            SCOPED_TRACE(where);
            if (std::string(where) == "full screen") {
                // Only a window manager makes a window fill the screen; without one the
                // view's own tests fit the picture into views of other shapes.
                if (!manager.running()) {
                    std::fprintf(stderr, "no window manager here to make the window full screen\n");
                    break;
                }
                viewer.key("f");
                ASSERT_TRUE(waitFor(
                    [&] {
                        const QString geometry =
                            run("xdotool", {"getwindowgeometry", "--shell", viewer.id_});
                        return geometry.contains("WIDTH=" + screen[0]) &&
                               geometry.contains("HEIGHT=" + screen[1]);
                    },
                    5000))
                    << "the window did not go full screen";
            }
            const auto seen = settled();
            ASSERT_TRUE(seen);
            const QRect r = seen->picture;
            EXPECT_NEAR(r.height(), r.width() / 2.0, 1.0) << r.width() << "x" << r.height();
            if (std::string(where) == "full screen") {
                EXPECT_EQ(r.width(), screen[0].toInt())
                    << "as wide as the screen, bars above and below";
            }
        }
    }
}

}  // namespace

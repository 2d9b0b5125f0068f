// Subtitles and track choice in the built viewer, as a user meets them under the test X server:
// a film with two audio languages (440 Hz English, 1320 Hz German), a SubRip track shown by
// default, a green ASS track and a file beside it, opened with a broken subtitle file on the
// command line. The screen is read back for subtitle pixels, the sound from SDL's disk driver.
// Needs an X server, a session bus, xdotool, playerctl and ffmpeg.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "support/Process.h"

namespace {

using zv::test::run;
using zv::test::waitFor;

// The viewer's layout: controls take this much of the window's bottom (the mask), and the
// tracks button sits this far from the right edge and the bottom; the centre button (shown
// while paused) is this large.
constexpr int kMaskHeight = 105;
constexpr int kCentreButtonSide = 64;
constexpr int kTracksButtonFromRight = 120;
constexpr int kTracksButtonFromBottom = 25;

struct Window {
    QString id;
    int x = 0, y = 0, w = 0, h = 0;
};

QImage grab(const QString& saveAs) {
    const QString size = run("xdotool", {"getdisplaygeometry"}).replace(' ', 'x');
    run("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-video_size", size, "-i",
                   QString::fromLocal8Bit(std::getenv("DISPLAY")), "-frames:v", "1", saveAs});
    return QImage(saveAs);
}

// Where the subtitle pixels of a kind are in the window: how many, and the lowest row (window
// coordinates). White: the SubRip tracks (the controls' white lies in the masks and the centre
// button, left out unless `withMasks`); green: the ASS style.
struct Found {
    int count = 0;
    int bottom = -1;
};
enum class Kind { white, green };
Found find(const QImage& screen, const Window& win, Kind kind, bool withMasks) {
    Found f;
    if (screen.isNull()) return {-1, -1};
    const int top = withMasks ? 0 : kMaskHeight, end = withMasks ? win.h : win.h - kMaskHeight;
    for (int y = top; y < end; ++y)
        for (int x = 0; x < win.w; x += 2) {
            if (!withMasks && std::abs(x - win.w / 2) <= kCentreButtonSide &&
                std::abs(y - win.h / 2) <= kCentreButtonSide)
                continue;
            const QColor c = screen.pixelColor(win.x + x, win.y + y);
            const bool hit = kind == Kind::white
                                 ? c.red() > 220 && c.green() > 220 && c.blue() > 220
                                 : c.green() > 200 && c.red() < 60 && c.blue() < 60;
            if (!hit) continue;
            ++f.count;
            f.bottom = std::max(f.bottom, y);
        }
    return f;
}

// The tone the output plays now, as zero crossings per sample of the left channel over the
// last fifth of a second the disk driver wrote (float stereo): 440 Hz is about 0.018, 1320 Hz
// about 0.055 at 48 kHz (0.02 and 0.06 at 44.1 kHz).
double crossingsPerSample(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    constexpr qint64 kFrames = 9600;
    const qint64 bytes = kFrames * 8;
    if (file.size() < bytes) return -1;
    file.seek((file.size() / 8) * 8 - bytes);
    const QByteArray data = file.read(bytes);
    const auto* samples = reinterpret_cast<const float*>(data.constData());
    int crossings = 0, loud = 0;
    for (qint64 i = 1; i < kFrames; ++i) {
        if ((samples[2 * i] >= 0) != (samples[2 * (i - 1)] >= 0)) ++crossings;
        if (std::fabs(samples[2 * i]) > 0.05f) ++loud;
    }
    return loud > kFrames / 4 ? double(crossings) / kFrames : 0;
}
constexpr double kToneBetween = 0.035;  // between the two tones' crossing rates

TEST(Subtitles, ShownInTheirTimeSeekedToChosenByKeysAndMenuLiftedAboveTheControls) {
    const char* media = std::getenv("ZV_TEST_MEDIA");
    if (!std::getenv("DISPLAY") || !media || QStandardPaths::findExecutable("xdotool").isEmpty() ||
        QStandardPaths::findExecutable("playerctl").isEmpty() ||
        QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
        !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs an X server, a session bus, xdotool, playerctl and the test media";
    static int argc = 1;
    static char name[] = "ui_client_tests";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // ZV_TEST_SHOTS names a folder that keeps the last screen read, to look at after a failure.
    const QString shot = std::getenv("ZV_TEST_SHOTS")
                             ? QString::fromLocal8Bit(std::getenv("ZV_TEST_SHOTS")) + "/screen.png"
                             : dir.filePath("screen.png");
    const QString audio = dir.filePath("audio.raw");

    const QString film = QString::fromLocal8Bit(media) + "/subtitled.mkv";
    const QString broken = QString::fromLocal8Bit(media) + "/subtitles_broken.srt";
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", audio);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The system language must not choose the audio track here: the default-marked one plays.
    env.insert("LANG", "C.UTF-8");
    env.remove("LANGUAGE");
    env.remove("LC_ALL");
    env.insert("HOME", dir.path());  // what the viewer remembers stays with this test
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(ZV_VIEWER_PATH), {"--sub-file", broken, film});
    ASSERT_TRUE(viewer.waitForStarted());
    const auto status = [] { return run("playerctl", {"status"}); };
    ASSERT_TRUE(waitFor([&] { return status() == "Playing"; }, 20000))
        << "the film plays, the broken subtitle file beside it";

    Window win;
    win.id = run("xdotool", {"search", "--name", "subtitled"}).split('\n').first();
    ASSERT_FALSE(win.id.isEmpty());
    run("xdotool", {"windowfocus", "--sync", win.id});
    // The window takes the film's shape (16:9) once the film is ready, which may come after the
    // desktop hears that it plays; the places clicked below are taken from it then.
    const bool fitted = waitFor(
        [&] {
            for (const QString& line :
                 run("xdotool", {"getwindowgeometry", "--shell", win.id}).split('\n')) {
                const auto kv = line.split('=');
                if (kv.size() != 2) continue;
                if (kv[0] == "X") win.x = kv[1].toInt();
                if (kv[0] == "Y") win.y = kv[1].toInt();
                if (kv[0] == "WIDTH") win.w = kv[1].toInt();
                if (kv[0] == "HEIGHT") win.h = kv[1].toInt();
            }
            return std::abs(win.h - win.w * 9.0 / 16) <= 1;
        },
        10000);
    ASSERT_TRUE(fitted) << "the window is " << win.w << "x" << win.h << ", not the film's shape";
    ASSERT_GT(win.h, 2 * kMaskHeight + 40);
    const auto white = [&] { return find(grab(shot), win, Kind::white, false).count; };
    const auto green = [&](bool withMasks) {
        return find(grab(shot), win, Kind::green, withMasks);
    };

    EXPECT_TRUE(waitFor(
        [&] {
            const double rate = crossingsPerSample(audio);
            return rate > 0 && rate < kToneBetween;
        },
        15000))
        << "the default-marked English track (440 Hz) plays";

    // The default SubRip track shows inside its events' times only, right at once after each
    // seek. A seek from the desktop plays on; paused just after it, the picture stays where the
    // player says it is, and the subtitles are judged for that time (a loaded machine may pause
    // later than the target).
    const auto seekAndPause = [&](double to) {
        run("playerctl", {"position", QString::number(to)});
        // Paused while the seek is under way, the picture from before it would stay: playback
        // goes on from the target first.
        waitFor(
            [&] {
                const double at = run("playerctl", {"position"}).toDouble();
                return status() == "Playing" && at > to + 0.2 && at < to + 3;
            },
            10000);
        run("playerctl", {"pause"});
        waitFor([&] { return status() == "Paused"; }, 5000);
        return run("playerctl", {"position"}).toDouble();
    };
    // Inside "ONE" (1-5 s) or "TWO" (10-15 s); nothing said within a quarter second of an edge.
    const auto inEvent = [](double t) -> std::optional<bool> {
        for (auto [from, to] : {std::pair{1.0, 5.0}, std::pair{10.0, 15.0}}) {
            if (std::fabs(t - from) < 0.25 || std::fabs(t - to) < 0.25) return std::nullopt;
            if (t > from && t < to) return true;
        }
        return false;
    };
    int inside = 0, outside = 0;
    for (double target : {1.5, 5.6, 10.5}) {
        const double at = seekAndPause(target);
        const auto shows = inEvent(at);
        if (!shows) continue;
        (*shows ? inside : outside) += 1;
        if (*shows)
            EXPECT_TRUE(waitFor([&] { return white() > 40; }, 10000)) << "an event at " << at;
        else
            EXPECT_TRUE(waitFor([&] { return white() == 0; }, 10000)) << "nothing at " << at;
    }
    EXPECT_GE(inside, 1);
    EXPECT_GE(outside, 1);

    // j: the next subtitle track, the ASS one in its style's green; above the controls.
    run("xdotool", {"key", "--window", win.id, "j"});
    Found shown;
    EXPECT_TRUE(waitFor([&] { return (shown = green(true)).count > 40; }, 10000))
        << "the ASS track's green";
    EXPECT_LT(shown.bottom, win.h - kMaskHeight) << "lifted above the controls";
    EXPECT_TRUE(waitFor([&] { return white() == 0; }, 10000)) << "the SubRip track went";

    // Playing, the controls fade: the subtitles sit at the picture's bottom again.
    run("xdotool", {"key", "--window", win.id, "space"});
    ASSERT_TRUE(waitFor([&] { return status() == "Playing"; }, 5000));
    EXPECT_TRUE(waitFor(
        [&] {
            shown = green(true);
            return shown.count > 40 && shown.bottom >= win.h - kMaskHeight;
        },
        30000))
        << "down again once the controls hid";

    // #: the next audio track, German at 1320 Hz, from where playback was.
    run("xdotool", {"key", "--window", win.id, "numbersign"});
    EXPECT_TRUE(waitFor([&] { return crossingsPerSample(audio) > kToneBetween; }, 15000))
        << "the German track's tone";
    EXPECT_EQ(status(), "Playing");

    // The menu: the last entry is subtitles off; the first is the English audio.
    // The pointer over the tracks button brings the controls up (the time slider's fill shows
    // them); a click there opens the menu (its light panel).
    const auto count = [&](const std::function<bool(const QColor&)>& of) {
        const QImage screen = grab(shot);
        int n = 0;
        for (int y = 0; y < screen.height(); y += 2)
            for (int x = 0; x < screen.width(); x += 2) n += of(screen.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    const auto sliderFill = [](const QColor& c) {
        return c.red() < 30 && std::abs(c.green() - 164) < 30 && c.blue() > 220;
    };
    const auto menuPanel = [](const QColor& c) {
        return c.red() >= 245 && c.green() >= 245 && c.blue() >= 245;
    };
    const auto openMenu = [&] {
        const QString bx = QString::number(win.x + win.w - kTracksButtonFromRight);
        const QString by = QString::number(win.y + win.h - kTracksButtonFromBottom);
        run("xdotool", {"mousemove", bx, by});
        run("xdotool", {"mousemove_relative", "--", "1", "0"});
        if (!waitFor([&] { return count(sliderFill) > 20; }, 10000)) return false;
        run("xdotool", {"click", "1"});
        return waitFor([&] { return count(menuPanel) > 5000; }, 10000);
    };
    ASSERT_TRUE(openMenu()) << "the tracks button opens the menu";
    run("xdotool", {"key", "Up"});
    run("xdotool", {"key", "Return"});
    EXPECT_TRUE(waitFor([&] { return green(true).count == 0; }, 10000)) << "subtitles off";
    ASSERT_TRUE(openMenu());
    run("xdotool", {"key", "Down"});
    run("xdotool", {"key", "Return"});
    EXPECT_TRUE(waitFor(
        [&] {
            const double rate = crossingsPerSample(audio);
            return rate > 0 && rate < kToneBetween;
        },
        15000))
        << "English again, chosen in the menu";
    EXPECT_EQ(status(), "Playing") << "the broken subtitle file never stopped the film";

    viewer.terminate();
    if (!viewer.waitForFinished(5000)) viewer.kill();
}

}  // namespace

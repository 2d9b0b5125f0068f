// What lies over the picture, as the screen shows it, on each way the picture reaches the screen:
// X11's direct window, X11 through the widget (ZV_DIRECT_PRESENT=0), and Wayland (weston's
// headless compositor, where the widget is the only way). The built viewer plays a flat grey film
// with a green subtitle file given on the command line (shown: no key has to choose it, as none
// can be sent to weston), and the desktop's media interface sets the volume, which shows a badge.
// Each way must show the film, the subtitle (lifted above the controls while paused) and the
// badge, and show them alike: the same places, the same pixels.
// Needs an X server, a session bus, playerctl and ffmpeg; the Wayland row needs weston too.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "support/Process.h"
#include "support/Weston.h"

namespace {

using zv::test::run;
using zv::test::waitFor;
using zv::test::Weston;

// The viewer's layout: the controls take this much of the window's bottom while they show.
constexpr int kMaskHeight = 105;
// Both screens are of this size, so the viewer fits its window alike on both.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// Two ways show a thing alike when it lies within this many pixels of the same place and all
// but this share of its pixels are within kColourSlack of each other in every channel.
constexpr int kPlaceSlack = 2;
constexpr double kDifferentShare = 0.01;
constexpr int kColourSlack = 3;

QCoreApplication& coreApp() {
    // No GUI here: QProcess and QImage need only a core application.
    static int argc = 1;
    static char name[] = "ui_client_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

QString status() { return run("playerctl", {"status"}); }

// The desktop is black around the window; its content is whatever is not.
QRect contentOf(const QImage& screen) {
    int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            if (std::max({qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) > 12) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The bounding box of the pixels in `area` that `is` takes, relative to `origin`, and how many.
struct Found {
    QRect box;
    int count = 0;
};
Found find(const QImage& screen, QRect area, QPoint origin, const std::function<bool(QRgb)>& is) {
    Found f;
    area &= screen.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!is(row[x])) continue;
            ++f.count;
            f.box |= QRect(x - origin.x(), y - origin.y(), 1, 1);
        }
    }
    return f;
}
bool isSubtitleGreen(QRgb c) { return qGreen(c) > 200 && qRed(c) < 80 && qBlue(c) < 80; }
// The badge's text (light grey); nothing else near the picture's top right is light.
bool isBadgeText(QRgb c) {
    const int low = std::min({qRed(c), qGreen(c), qBlue(c)});
    const int high = std::max({qRed(c), qGreen(c), qBlue(c)});
    return low > 180 && high - low < 25;
}
// The film's flat grey (0x303030).
bool isFilmGrey(QRgb c) {
    return std::abs(qRed(c) - 0x30) <= 4 && std::abs(qGreen(c) - 0x30) <= 4 &&
           std::abs(qBlue(c) - 0x30) <= 4;
}

// A way to the screen, and what it showed.
struct Way {
    const char* name;
    bool wayland;
    bool direct;  // X11's direct window allowed (the default there)
};
struct Seen {
    QRect content;        // the window's content on the screen
    QRect subtitle;       // paused, in content coordinates
    QImage subtitleLook;  // the screen around it
    QRect badge;          // the badge's text, in content coordinates from the top right
    QImage badgeLook;
};

QImage around(const QImage& screen, QRect content, QRect box) {
    return screen.copy(box.translated(content.topLeft()).adjusted(-4, -4, 4, 4));
}

// The share of two looks' pixels that differ by more than kColourSlack, over the part they have
// in common (a place a pixel off makes one a row or a column larger).
double differentShare(const QImage& a, const QImage& b) {
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    if (w <= 0 || h <= 0) return 1;
    int different = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > kColourSlack ||
                std::abs(qGreen(p) - qGreen(q)) > kColourSlack ||
                std::abs(qBlue(p) - qBlue(q)) > kColourSlack)
                ++different;
        }
    return double(different) / (w * h);
}

bool near(QRect a, QRect b) {
    return std::abs(a.x() - b.x()) <= kPlaceSlack && std::abs(a.y() - b.y()) <= kPlaceSlack &&
           std::abs(a.width() - b.width()) <= kPlaceSlack &&
           std::abs(a.height() - b.height()) <= kPlaceSlack;
}

// Plays the film on one way and reads what the screen shows; a failed step adds its failure
// and returns nothing.
std::optional<Seen> see(const Way& way, const Weston* weston) {
    const QString media = QString::fromLocal8Bit(std::getenv("ZV_TEST_MEDIA"));
    QTemporaryDir home;
    // ZV_TEST_SHOTS names a folder that keeps the last screen read, to look at after a failure.
    const QString shot = std::getenv("ZV_TEST_SHOTS")
                             ? QString::fromLocal8Bit(std::getenv("ZV_TEST_SHOTS")) + "/" +
                                   QString(way.wayland  ? "wayland"
                                           : way.direct ? "x11"
                                                        : "widget") +
                                   ".png"
                             : home.filePath("screen.png");
    // The compositor's screen keeps its alpha: the last one read, as it came.
    QImage withAlpha;
    const auto grab = [&]() -> QImage {
        if (weston) {
            withAlpha = weston->grab(shot).convertToFormat(QImage::Format_ARGB32);
            return withAlpha.convertToFormat(QImage::Format_RGB32);
        }
        run("ffmpeg", {"-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0",
                       "-video_size", QString("%1x%2").arg(kScreenWidth).arg(kScreenHeight), "-i",
                       QString::fromLocal8Bit(std::getenv("DISPLAY")), "-frames:v", "1", shot});
        return QImage(shot).convertToFormat(QImage::Format_RGB32);
    };

    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("HOME", home.path());  // nothing remembered from another run
    // The badge's words alike on every way, whatever the machine's language.
    env.insert("LANG", "C.UTF-8");
    env.remove("LANGUAGE");
    env.remove("LC_ALL");
    if (weston) {
        weston->addClientEnvironment(env);
        // Qt draws the window's frame itself on Wayland: without it the window's content is all
        // that is not desktop, as on the X server without a window manager.
        env.insert("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
    }
    if (!way.direct) env.insert("ZV_DIRECT_PRESENT", "0");
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(ZV_VIEWER_PATH),
                 {"--sub-file", media + "/subtitles_styled.ass", media + "/unsubtitled.mp4"});
    struct Stop {
        QProcess& p;
        ~Stop() {
            p.terminate();
            if (!p.waitForFinished(5000)) p.kill();
            p.waitForFinished(2000);
        }
    } stop{viewer};
    if (!viewer.waitForStarted()) {
        ADD_FAILURE() << way.name << ": the viewer did not start";
        return std::nullopt;
    }
    if (!waitFor([] { return status() == "Playing"; }, 30000)) {
        ADD_FAILURE() << way.name << ": the film does not play";
        return std::nullopt;
    }

    // Playing: the film fills the window, the subtitle over it.
    Seen seen;
    Found film, subtitle;
    const bool playing = waitFor(
        [&] {
            const QImage screen = grab();
            seen.content = contentOf(screen);
            if (seen.content.width() < 600) return false;
            const QRect middle(seen.content.left(), seen.content.center().y() - 100,
                               seen.content.width(), 40);
            film = find(screen, middle, {}, isFilmGrey);
            subtitle = find(screen, seen.content, seen.content.topLeft(), isSubtitleGreen);
            return film.count > middle.width() * middle.height() / 2 && subtitle.count > 200;
        },
        30000);
    if (!playing) {
        ADD_FAILURE() << way.name << ": no film with its subtitle on screen (window "
                      << seen.content.width() << "x" << seen.content.height() << ", grey "
                      << film.count << ", green " << subtitle.count << ")";
        return std::nullopt;
    }

    // Paused, the controls stay: the subtitle moves up above them.
    run("playerctl", {"pause"});
    if (!waitFor([] { return status() == "Paused"; }, 10000)) {
        ADD_FAILURE() << way.name << ": no pause";
        return std::nullopt;
    }
    QImage screen;
    const bool lifted = waitFor(
        [&] {
            screen = grab();
            subtitle = find(screen, seen.content, seen.content.topLeft(), isSubtitleGreen);
            return subtitle.count > 200 &&
                   subtitle.box.bottom() < seen.content.height() - kMaskHeight;
        },
        15000);
    if (!lifted) {
        ADD_FAILURE() << way.name << ": the subtitle is not above the controls (its bottom at "
                      << subtitle.box.bottom() << " of " << seen.content.height() << ")";
        return std::nullopt;
    }
    seen.subtitle = subtitle.box;
    seen.subtitleLook = around(screen, seen.content, subtitle.box);
    // A Wayland compositor shows the window's pixels with their alpha, and what lies behind the
    // window through a translucent one (X11 without a compositor has no alpha to read). The
    // desktop is opaque, so all of the screen is; the whole of it, since a translucent black
    // bar beside the picture is not in the content found by its colour.
    if (weston) {
        const Found translucent =
            find(withAlpha, withAlpha.rect(), {}, [](QRgb c) { return qAlpha(c) < 255; });
        EXPECT_EQ(translucent.count, 0)
            << way.name << ": the window is translucent at " << translucent.box.x() << ","
            << translucent.box.y() << " " << translucent.box.width() << "x"
            << translucent.box.height();
    }

    // The volume from the desktop: the badge says it at the picture's top right for a second,
    // so each look asks for it anew (to 0.5 from elsewhere, so that it is a change), and takes
    // the badge once two screens in a row show it alike (not while it still says 60 %).
    const QRect topRight(seen.content.right() - 400, seen.content.top(), 400, 80);
    Found badge;
    const bool badgeShown = waitFor(
        [&] {
            run("playerctl", {"volume", "0.6"});
            run("playerctl", {"volume", "0.5"});
            if (!waitFor([] { return run("playerctl", {"volume"}).toDouble() == 0.5; }, 5000))
                return false;
            screen = grab();
            badge = find(screen, topRight, seen.content.topLeft(), isBadgeText);
            if (badge.count <= 20) return false;
            const QImage again = grab();
            return find(again, topRight, seen.content.topLeft(), isBadgeText).box == badge.box &&
                   differentShare(around(again, seen.content, badge.box),
                                  around(screen, seen.content, badge.box)) == 0;
        },
        30000);
    if (!badgeShown) {
        ADD_FAILURE() << way.name << ": no badge for the volume";
        return std::nullopt;
    }
    seen.badgeLook = around(screen, seen.content, badge.box);
    seen.badge = badge.box.translated(-seen.content.width(), 0);
    return seen;
}

TEST(OverPicture, FilmSubtitleAndBadgeShowAlikeOnX11DirectX11WidgetAndWayland) {
    const char* media = std::getenv("ZV_TEST_MEDIA");
    if (!std::getenv("DISPLAY") || !media ||
        QStandardPaths::findExecutable("playerctl").isEmpty() ||
        QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
        !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs an X server, a session bus, playerctl, ffmpeg and the test media";
    coreApp();
    const Way ways[] = {{"X11, direct window", false, true},
                        {"X11, through the widget", false, false},
                        {"Wayland (weston)", true, false}};
    std::optional<Seen> reference;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        std::optional<Weston> weston;
        if (way.wayland) {
            if (const QString missing = Weston::missingProgram(); !missing.isEmpty())
                GTEST_SKIP() << "the Wayland row needs " << missing.toStdString()
                             << " (scripts/install-deps.sh installs it); the X11 rows passed";
            weston.emplace(kScreenWidth, kScreenHeight);
            ASSERT_TRUE(weston->isRunning()) << "weston's headless compositor did not start:\n"
                                             << weston->log().toStdString();
        }
        const std::optional<Seen> seen = see(way, weston ? &*weston : nullptr);
        if (!seen) continue;
        if (!reference) {
            reference = seen;
            continue;
        }
        // Alike: the same window, the subtitle and the badge in the same places and looks.
        EXPECT_TRUE(near(seen->content, QRect(seen->content.topLeft(), reference->content.size())))
            << "window " << seen->content.width() << "x" << seen->content.height() << ", first "
            << reference->content.width() << "x" << reference->content.height();
        EXPECT_TRUE(near(seen->subtitle, reference->subtitle))
            << "subtitle at " << seen->subtitle.x() << "," << seen->subtitle.y() << " "
            << seen->subtitle.width() << "x" << seen->subtitle.height() << ", first at "
            << reference->subtitle.x() << "," << reference->subtitle.y() << " "
            << reference->subtitle.width() << "x" << reference->subtitle.height();
        EXPECT_LE(differentShare(seen->subtitleLook, reference->subtitleLook), kDifferentShare)
            << "the subtitle's pixels";
        EXPECT_TRUE(near(seen->badge, reference->badge))
            << "badge text at " << seen->badge.x() << "," << seen->badge.y() << " "
            << seen->badge.width() << "x" << seen->badge.height() << ", first at "
            << reference->badge.x() << "," << reference->badge.y() << " "
            << reference->badge.width() << "x" << reference->badge.height();
        EXPECT_LE(differentShare(seen->badgeLook, reference->badgeLook), kDifferentShare)
            << "the badge's pixels";
    }
}

}  // namespace

// The built viewer's picture window as a user meets it on the test X server, which has no window
// manager: a portrait photo's window resized wider and lower than the screen allows stays on the
// screen in the picture's shape, and the next picture takes the window as it is; a small picture
// opens at its own size, each of its pixels on one screen pixel (read back from the screen).
// Needs an X server (not Qt's offscreen platform), xdotool, the ffmpeg tool and the test media.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

#include "support/Process.h"

namespace {

using zv::test::run;
using zv::test::waitFor;

// The viewer's bar above the picture.
constexpr int kTitlebarHeight = 28;

// The first X window whose name is exactly `name`, or empty.
QString windowNamed(const QString& name) {
    return run("xdotool", {"search", "--name", "^" + QRegularExpression::escape(name) + "$"})
        .split('\n')
        .first();
}

// Where the X server has the window (no window manager: what the user sees), or an empty rect.
QRect geometryOf(const QString& id) {
    if (id.isEmpty()) return {};
    const QString shell = run("xdotool", {"getwindowgeometry", "--shell", id});
    auto value = [&](const char* key) {
        const QRegularExpression line(QStringLiteral("^%1=(-?\\d+)$").arg(key),
                                      QRegularExpression::MultilineOption);
        return line.match(shell).captured(1).toInt();
    };
    return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
}

QRect screen() {
    const QStringList size = run("xdotool", {"getdisplaygeometry"}).split(' ');
    return size.size() == 2 ? QRect(0, 0, size[0].toInt(), size[1].toInt()) : QRect();
}

std::string describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

class PictureWindowClient : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("ZV_TEST_MEDIA");
        if (!std::getenv("DISPLAY") || !dir ||
            QStandardPaths::findExecutable("xdotool").isEmpty() ||
            QStandardPaths::findExecutable("ffmpeg").isEmpty())
            GTEST_SKIP() << "needs an X server, xdotool, ffmpeg and the media";
        media = QString::fromLocal8Bit(dir);
        portrait = folder.filePath("a_j.jpg");
        small = folder.filePath("b_g.gif");
        ASSERT_TRUE(QFile::copy(media + "/picture_portrait_1200x1600.jpg", portrait));
        ASSERT_TRUE(QFile::copy(media + "/picture_board_320x240.gif", small));
    }
    void TearDown() override { zv::test::endProcess(viewer, 5000); }
    void start(const QString& file) {
        viewer.setProcessEnvironment(zv::test::viewerEnvironment(config.path()));
        viewer.start(QStringLiteral(ZV_VIEWER_PATH), {file});
        ASSERT_TRUE(viewer.waitForStarted());
    }
    // The screen's pixels in `area`, grey, one byte each; empty when they could not be read.
    QByteArray screenPixels(const QRect& area) {
        const QString out = folder.filePath("screen.gray");
        QFile::remove(out);
        const QString display = QString::fromLocal8Bit(std::getenv("DISPLAY"));
        run("ffmpeg", {"-hide_banner",
                       "-loglevel",
                       "error",
                       "-nostdin",
                       "-y",
                       "-f",
                       "x11grab",
                       "-draw_mouse",
                       "0",
                       "-video_size",
                       QStringLiteral("%1x%2").arg(area.width()).arg(area.height()),
                       "-i",
                       QStringLiteral("%1+%2,%3").arg(display).arg(area.x()).arg(area.y()),
                       "-frames:v",
                       "1",
                       "-f",
                       "rawvideo",
                       "-pix_fmt",
                       "gray",
                       out});
        QFile file(out);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }
    QTemporaryDir folder, config;
    QString media, portrait, small;
    QProcess viewer;
};

TEST_F(PictureWindowClient, APortraitPhotosWindowMadeWiderAndLowerStaysOnTheScreen) {
    start(portrait);
    QString id;
    ASSERT_TRUE(waitFor([&] { return !(id = windowNamed("a_j.jpg")).isEmpty(); }, 15000));
    const QRect area = screen();
    ASSERT_FALSE(area.isEmpty());
    auto inShape = [](const QRect& g) {
        return std::abs(g.width() - (g.height() - kTitlebarHeight) * 1200.0 / 1600.0) <= 2;
    };
    ASSERT_TRUE(waitFor([&] { return inShape(geometryOf(id)); }, 10000))
        << describe(geometryOf(id));

    // 1200 x 500 on a screen 1000 high: wider than the picture's shape would keep on it, and
    // lower than the window was.
    const QRect original = geometryOf(id);
    const QSize asked(qRound(1.2 * area.height()), qRound(0.5 * area.height()));
    run("xdotool",
        {"windowsize", id, QString::number(asked.width()), QString::number(asked.height())});
    QRect seen;
    auto settled = [&] {
        seen = geometryOf(id);
        return seen != original && seen.size() != asked && inShape(seen);
    };
    ASSERT_TRUE(waitFor(settled, 10000)) << describe(seen);
    EXPECT_TRUE(area.contains(seen)) << describe(seen) << " on " << describe(area);
    EXPECT_LE(seen.height(), asked.height()) << describe(seen);

    // The next picture, in the window as it is.
    const QRect placed = seen;
    run("xdotool", {"windowfocus", "--sync", id});
    run("xdotool", {"key", "--window", id, "Right"});
    ASSERT_TRUE(waitFor([] { return !windowNamed("b_g.gif").isEmpty(); }, 10000));
    EXPECT_EQ(describe(geometryOf(id)), describe(placed));
}

TEST_F(PictureWindowClient, ASmallPictureOpensAtItsOwnSizeEachPixelOnOneScreenPixel) {
    start(small);
    QString id;
    ASSERT_TRUE(waitFor([&] { return !(id = windowNamed("b_g.gif")).isEmpty(); }, 15000));
    QRect window;
    ASSERT_TRUE(waitFor(
        [&] {
            window = geometryOf(id);
            return window.size() == QSize(320, 240 + kTitlebarHeight);
        },
        10000))
        << describe(window);
    EXPECT_TRUE(screen().contains(window)) << describe(window);

    // The picture area, read back from the screen: black and white squares of one pixel, the
    // top-left one black, nothing grey.
    const QRect picture(window.x(), window.y() + kTitlebarHeight, 320, 240);
    int wrong = -1;
    auto board = [&] {
        const QByteArray pixels = screenPixels(picture);
        if (pixels.size() != 320 * 240) return false;
        wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                wrong += quint8(pixels[y * 320 + x]) != ((x + y) % 2 ? 255 : 0);
        return wrong == 0;
    };
    EXPECT_TRUE(waitFor(board, 10000)) << wrong << " pixels are not the picture's";
}

}  // namespace

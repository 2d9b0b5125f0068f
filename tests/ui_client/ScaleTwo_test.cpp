// The built viewer on a screen of scale 2, as a user meets it there, on X11 (QT_SCALE_FACTOR=2,
// with openbox for full screen) and on Wayland (weston at an output scale of 2, in its X11
// window, so that keys reach it). Each row reads the screen back in its device pixels:
// - a film of one-pixel squares, full screen (`f`) with the controls faded, shows each of its
//   pixels on one screen pixel: drawn at the screen's pixels, not at half and enlarged;
// - the picture window opens a small picture of one-pixel squares at one picture pixel per
//   screen pixel, under its bar at its logical height (twice as many screen pixels), and after a
//   zoom in, `1` brings it back to exactly that;
// - the film window's subtitle is drawn at the screen's pixels: a subtitle drawn at half and
//   enlarged has every 2 x 2 block of screen pixels alike, or, enlarged with smoothing, its
//   letters' edges spread over two screen pixels or more.
// And on Wayland at scale 1, the picture window's size and shape: a portrait photo's window in
// the photo's shape on the screen.
// Needs an X server, a session bus, xdotool, playerctl, ffmpeg and the media; the Wayland rows
// need weston.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "support/Process.h"
#include "support/Weston.h"
#include "support/WindowManager.h"

namespace {

using zv::test::run;
using zv::test::waitFor;
using zv::test::Weston;
using zv::test::WestonOptions;
using zv::test::WindowManager;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// The picture window's bar above the picture, in logical pixels.
constexpr int kTitlebarHeight = 28;

QCoreApplication& coreApp() {
    static int argc = 1;
    static char name[] = "ui_client_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

QString media(const char* name) {
    return QString::fromLocal8Bit(std::getenv("ZV_TEST_MEDIA")) + "/" + name;
}

// One-pixel black and white squares found on the screen: the largest box of them, and how many
// of its pixels are not the board's (counted from the box's own top-left square).
struct Board {
    QRect box;
    int wrong = 0;
    bool sharp() const { return !box.isEmpty() && wrong == 0; }
};
bool isBlack(int v) { return v < 40; }
bool isWhite(int v) { return v > 215; }
Board findBoard(const QImage& screen) {
    Board b;
    const QImage grey = screen.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    auto at = [&](int x, int y) { return int(grey.constScanLine(y)[x]); };
    // Inside a board a pixel differs from its four neighbours, one black and the others white;
    // the board's edge is one pixel further out.
    auto boardPixel = [&](int x, int y) {
        if (x < 1 || y < 1 || x + 1 >= w || y + 1 >= h) return false;
        const int v = at(x, y);
        const auto opposite = [&](int n) { return isBlack(v) ? isWhite(n) : isBlack(n); };
        return (isBlack(v) || isWhite(v)) && opposite(at(x - 1, y)) && opposite(at(x + 1, y)) &&
               opposite(at(x, y - 1)) && opposite(at(x, y + 1));
    };
    int left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (boardPixel(x, y)) {
                left = std::min(left, x - 1);
                right = std::max(right, x + 1);
                top = std::min(top, y - 1);
                bottom = std::max(bottom, y + 1);
            }
    if (right < 0) return b;
    // A black or white surround takes the board's outermost pixels for inner ones, and the box
    // may be a pixel larger on a side: the pixels are counted inside its outermost ring.
    b.box = QRect(QPoint(left, top), QPoint(right, bottom));
    const bool firstWhite = isWhite(at(left + 1, top + 1));
    for (int y = top + 1; y < bottom; ++y)
        for (int x = left + 1; x < right; ++x) {
            const bool white = ((x - left - 1 + y - top - 1) % 2 == 1) != firstWhite;
            b.wrong += !(white ? isWhite(at(x, y)) : isBlack(at(x, y)));
        }
    return b;
}

// The first row from the top that is not the desktop's black, within `columns`.
int firstLitRow(const QImage& screen, int left, int right) {
    const QImage grey = screen.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = std::max(0, left); x <= std::min(grey.width() - 1, right); ++x)
            if (grey.constScanLine(y)[x] > 12) return y;
    return -1;
}

std::string describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// A way to a screen: the X server at QT_SCALE_FACTOR `scale`, or weston at that output scale.
struct Way {
    const char* name;
    bool wayland;
    int scale;
};

// The viewer on one way: started with a file, its keys typed, its screen read in device pixels.
class Screen {
  public:
    explicit Screen(const Way& way) : way_(way) {
        if (way.wayland) {
            // weston's X11 window at the X server's top left, as large as the test screen.
            weston_ = std::make_unique<Weston>(kScreenWidth / way.scale, kScreenHeight / way.scale,
                                               WestonOptions{way.scale, true});
            movePointerAway();
        } else {
            manager_ = std::make_unique<WindowManager>();
        }
    }
    ~Screen() { zv::test::endProcess(viewer_, 5000); }

    // Why this way cannot run here, or empty.
    std::string unavailable() const {
        if (weston_ && !weston_->isRunning())
            return "weston did not start:\n" + weston_->log().toStdString();
        if (manager_ && !manager_->running()) return "no openbox to make a window full screen";
        return {};
    }

    void start(const QString& file, const QStringList& options = {}) {
        QProcessEnvironment env = zv::test::viewerEnvironment(config_.path());
        env.insert("HOME", config_.path());
        if (weston_) {
            weston_->addClientEnvironment(env);
            env.insert("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
        } else {
            env.insert("QT_SCALE_FACTOR", QString::number(way_.scale));
        }
        viewer_.setProcessEnvironment(env);
        viewer_.start(QStringLiteral(ZV_VIEWER_PATH), options + QStringList{file});
        name_ = QFileInfo(file).fileName();
    }
    bool started() {
        if (!viewer_.waitForStarted()) return false;
        if (weston_) {
            // Its window up (something on the black desktop) and holding weston's keys.
            if (!waitFor([&] { return firstLitRow(grab(), 0, kScreenWidth - 1) >= 0; }, 15000))
                return false;
            movePointerAway();
            return waitFor([&] { return weston_->keyboardFocused(); }, 15000);
        }
        return waitFor(
            [&] {
                id_ = run("xdotool", {"search", "--name", "^" + name_ + "$"}).split('\n').first();
                return !id_.isEmpty();
            },
            15000);
    }
    void key(const QString& name) {
        if (weston_) {
            run("xdotool", {"key", name});
            return;
        }
        run("xdotool", {"windowactivate", "--sync", id_});
        run("xdotool", {"key", "--window", id_, name});
    }
    // The top of the window's content on `screen` (in device pixels), above `inside`.
    int contentTop(const QImage& screen, QRect inside) {
        if (weston_) return firstLitRow(screen, inside.left(), inside.right());
        // openbox's frame lies around it on the X server (and xdotool's place of a framed
        // window is off by the frame): the window's own top, as the X server has it.
        const QRegularExpression absolute(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)"));
        const auto match = absolute.match(run("xwininfo", {"-id", id_}));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    // The whole screen in device pixels; null when it could not be read.
    QImage grab() {
        QImage screen;
        if (weston_) {
            screen = weston_->grab();
        } else {
            const QString shot = config_.filePath("screen.png");
            QFile::remove(shot);
            run("ffmpeg",
                {"-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                 QString("%1x%2").arg(kScreenWidth).arg(kScreenHeight), "-i",
                 QString::fromLocal8Bit(std::getenv("DISPLAY")), "-frames:v", "1", shot});
            screen = QImage(shot);
        }
        if (const char* keep = std::getenv("ZV_TEST_SHOTS"))
            screen.save(QString::fromLocal8Bit(keep) + "/scale2-" + (weston_ ? "wayland" : "x11") +
                        ".png");
        return screen.convertToFormat(QImage::Format_RGB32);
    }

  private:
    // The pointer into weston's window, to its bottom right corner, out of the way: the X server
    // gives weston its keys while the pointer is over it. Once before any window opens, and
    // again once weston's own window surely is up (a move before it is not seen).
    void movePointerAway() {
        for (const int inset : {200, 1})
            run("xdotool", {"mousemove", QString::number(kScreenWidth - inset),
                            QString::number(kScreenHeight - inset)});
    }

    Way way_;
    std::unique_ptr<Weston> weston_;
    std::unique_ptr<WindowManager> manager_;
    QTemporaryDir config_;
    QProcess viewer_;
    QString name_, id_;
};

bool haveTools() {
    return std::getenv("DISPLAY") && std::getenv("ZV_TEST_MEDIA") &&
           std::getenv("DBUS_SESSION_BUS_ADDRESS") &&
           !QStandardPaths::findExecutable("xdotool").isEmpty() &&
           !QStandardPaths::findExecutable("playerctl").isEmpty() &&
           !QStandardPaths::findExecutable("ffmpeg").isEmpty();
}

class ScaleTwo : public ::testing::TestWithParam<Way> {
  protected:
    void SetUp() override {
        if (!haveTools()) GTEST_SKIP() << "needs an X server, a session bus, xdotool, ffmpeg";
        coreApp();
        if (GetParam().wayland)
            if (const QString missing = Weston::missingProgram(); !missing.isEmpty())
                GTEST_SKIP() << "needs " << missing.toStdString();
        screen_.emplace(GetParam());
        if (const std::string why = screen_->unavailable(); !why.empty()) GTEST_SKIP() << why;
    }
    std::optional<Screen> screen_;
    QTemporaryDir folder_;
};

TEST_P(ScaleTwo, AFullScreenFilmShowsEachOfItsPixelsOnOneScreenPixel) {
    // Alone in its folder: at its end the next film there would play.
    const QString film = folder_.filePath("board.mkv");
    ASSERT_TRUE(QFile::copy(media("board_1920x1080.mkv"), film));
    screen_->start(film);
    ASSERT_TRUE(screen_->started());
    ASSERT_TRUE(waitFor([] { return run("playerctl", {"status"}) == "Playing"; }, 30000));
    // Full screen: the desktop's black gone from the screen's corners (the film's squares have
    // a white one among any two).
    const auto fullScreen = [&] {
        const QImage s = screen_->grab();
        const auto lit = [&](int x, int y) {
            return qGray(s.pixel(x, y)) > 128 || qGray(s.pixel(x + 1, y)) > 128;
        };
        return !s.isNull() && lit(0, 0) && lit(s.width() - 2, s.height() - 1);
    };
    screen_->key("f");
    ASSERT_TRUE(waitFor(fullScreen, 30000)) << "the window did not go full screen";
    // Once the controls have faded (5 s into playing, the pointer still), all of the screen is
    // the film's squares; the cursor of weston's screen may cover one corner.
    Board board;
    const bool sharp = waitFor(
        [&] {
            board = findBoard(screen_->grab());
            return board.box.width() >= kScreenWidth - 40 &&
                   board.box.height() >= kScreenHeight - 40 && board.wrong < 2500;
        },
        30000);
    EXPECT_TRUE(sharp) << "squares over " << describe(board.box) << ", " << board.wrong
                       << " pixels of them not the film's";
}

TEST_P(ScaleTwo, ThePictureWindowShowsOnePicturePixelPerScreenPixel) {
    const QString picture = folder_.filePath("b_g.gif");
    ASSERT_TRUE(QFile::copy(media("picture_board_320x240.gif"), picture));
    screen_->start(picture);
    ASSERT_TRUE(screen_->started());
    const int scale = GetParam().scale;
    Board board;
    QImage grey;
    const auto atOwnSize = [&] {
        grey = screen_->grab();
        board = findBoard(grey);
        return std::abs(board.box.width() - 320) <= 2 && std::abs(board.box.height() - 240) <= 2 &&
               board.sharp();
    };
    ASSERT_TRUE(waitFor(atOwnSize, 15000))
        << "opened: squares over " << describe(board.box) << ", " << board.wrong << " wrong";
    // The bar above it at its logical height.
    const int top = screen_->contentTop(grey, board.box);
    EXPECT_NEAR(board.box.top() - top, kTitlebarHeight * scale, 2)
        << "the window's top at " << top << ", the picture's at " << board.box.top();

    screen_->key("plus");
    ASSERT_TRUE(waitFor([&] { return !findBoard(screen_->grab()).sharp(); }, 10000))
        << "zoomed in, the picture is still at its own size";
    screen_->key("1");
    EXPECT_TRUE(waitFor(atOwnSize, 10000))
        << "after 1: squares over " << describe(board.box) << ", " << board.wrong << " wrong";
}

// The share of 2 x 2 blocks (on the screen's even grid) along the subtitle's edges whose four
// pixels are not all alike: none for a subtitle drawn at half the pixels and enlarged by two.
double unlikeBlocks(const QImage& screen, QRect box) {
    box &= screen.rect();
    int edges = 0, unlike = 0;
    for (int y = box.top() & ~1; y + 1 <= box.bottom(); y += 2)
        for (int x = box.left() & ~1; x + 1 <= box.right(); x += 2) {
            const int a = qGreen(screen.pixel(x, y)), b = qGreen(screen.pixel(x + 1, y));
            const int c = qGreen(screen.pixel(x, y + 1)), d = qGreen(screen.pixel(x + 1, y + 1));
            if (std::max({a, b, c, d}) - std::min({a, b, c, d}) < 8) continue;  // no edge here
            ++edges;
            unlike += !(a == b && b == c && c == d);
        }
    return edges ? double(unlike) / edges : 0;
}

// The share of the subtitle's edges, across a row or a column, that go from the grey to the
// letters' green within one screen pixel between them (libass smooths an edge over one pixel at
// most where it lies between two): few for letters drawn at half the pixels and enlarged with
// smoothing, whose every edge is spread over two or more.
double sharpEdges(const QImage& screen, QRect box) {
    box &= screen.rect();
    const auto green = [&](int x, int y) { return qGreen(screen.pixel(x, y)); };
    const auto grey = [](int g) { return g < 90; };
    const auto text = [](int g) { return g > 215; };
    int edges = 0, sharp = 0;
    // Along a line of pixels: each stretch between a grey pixel and a green one (or back).
    const auto walk = [&](int count, const std::function<int(int)>& at) {
        int last = -1;  // the last pixel that was grey or green
        for (int i = 0; i < count; ++i) {
            const int g = at(i);
            if (!grey(g) && !text(g)) continue;
            if (last >= 0 && grey(at(last)) != grey(g)) {
                ++edges;
                sharp += i - last - 1 <= 1;
            }
            last = i;
        }
    };
    for (int y = box.top(); y <= box.bottom(); ++y)
        walk(box.width(), [&](int i) { return green(box.left() + i, y); });
    for (int x = box.left(); x <= box.right(); ++x)
        walk(box.height(), [&](int i) { return green(x, box.top() + i); });
    return edges ? double(sharp) / edges : 0;
}

TEST_P(ScaleTwo, SubtitlesAreDrawnAtTheScreensPixels) {
    const QString film = folder_.filePath("unsubtitled.mp4");
    ASSERT_TRUE(QFile::copy(media("unsubtitled.mp4"), film));
    // The subtitle file named on the command line is the one shown: green letters on grey.
    screen_->start(film, {"--sub-file", media("subtitles_styled.ass")});
    ASSERT_TRUE(screen_->started());
    QRect box;
    double unlike = 0, sharp = 0;
    const bool drawn = waitFor(
        [&] {
            const QImage screen = screen_->grab();
            box = QRect();
            int count = 0;
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x) {
                    const QRgb c = screen.pixel(x, y);
                    if (qGreen(c) > 200 && qRed(c) < 80 && qBlue(c) < 80) {
                        box |= QRect(x, y, 1, 1);
                        ++count;
                    }
                }
            if (count < 400) return false;
            unlike = unlikeBlocks(screen, box.adjusted(-4, -4, 4, 4));
            sharp = sharpEdges(screen, box.adjusted(-4, -4, 4, 4));
            return unlike > 0.3 && sharp > 0.6;
        },
        30000);
    EXPECT_TRUE(drawn) << "subtitle over " << describe(box) << ", " << unlike
                       << " of the blocks on its edges not alike, " << sharp
                       << " of its edges within a pixel";
}

// The box of the window on `screen`: of each row's longest run of pixels that are not the
// desktop's black, where it is longer than 64 (the pointer weston draws, beside the window, is
// narrower), from the first such row to the last.
QRect litBox(const QImage& screen) {
    const QImage grey = screen.convertToFormat(QImage::Format_Grayscale8);
    QRect box;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        int start = -1, bestLeft = 0, bestLength = 0;
        for (int x = 0; x <= grey.width(); ++x) {
            const bool lit = x < grey.width() && row[x] > 12;
            if (lit && start < 0) start = x;
            if (!lit && start >= 0) {
                if (x - start > bestLength) bestLeft = start, bestLength = x - start;
                start = -1;
            }
        }
        if (bestLength > 64) box |= QRect(bestLeft, y, bestLength, 1);
    }
    return box;
}

// On Wayland the viewer cannot place or measure its window as on X11; what weston shows is the
// truth: a portrait photo larger than the screen opens in a window of the photo's shape (under
// its bar), on the screen.
TEST(ScaleOne, OnWaylandAPortraitPhotosWindowHasThePhotosShape) {
    if (!haveTools()) GTEST_SKIP() << "needs an X server, a session bus, xdotool, ffmpeg";
    coreApp();
    if (const QString missing = Weston::missingProgram(); !missing.isEmpty())
        GTEST_SKIP() << "needs " << missing.toStdString();
    Screen screen(Way{"Wayland", true, 1});
    if (const std::string why = screen.unavailable(); !why.empty()) GTEST_SKIP() << why;
    QTemporaryDir folder;
    const QString photo = folder.filePath("a_j.jpg");
    ASSERT_TRUE(QFile::copy(media("picture_portrait_1200x1600.jpg"), photo));
    screen.start(photo);
    ASSERT_TRUE(screen.started());
    QRect window;
    const auto inShape = [&] {
        window = litBox(screen.grab());
        return window.height() > 200 &&
               std::abs(window.width() - (window.height() - kTitlebarHeight) * 1200.0 / 1600.0) <=
                   2;
    };
    ASSERT_TRUE(waitFor(inShape, 15000)) << "the window over " << describe(window);
    EXPECT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(window)) << describe(window);
}

INSTANTIATE_TEST_SUITE_P(Ways, ScaleTwo,
                         ::testing::Values(Way{"X11", false, 2}, Way{"Wayland", true, 2}),
                         [](const ::testing::TestParamInfo<Way>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace

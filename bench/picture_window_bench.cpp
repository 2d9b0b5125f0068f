// picture_window_bench MODE ...: the picture window's figures, for bench/picture_vs_peers.sh.
//   steps FILE WxH...  zoom in, zoom out, wheel zoom at the pointer, a drag step, fit and window
//                      resize at each window size: time from the event (or call) to the new
//                      picture flushed to the X server, median and worst of 20
//   watch RRGGBB SECONDS  polls rows of the X screen until a picture of about that colour fills
//                      a good part of them (any viewer's window); prints the wall clock then, ns
//   open FILE          the application's way from process start to the first picture painted
//                      (prints the wall clock at that moment, ns, and the peak RSS)
//   reader FILE        a plain QImageReader load of FILE (same printout, no window)
//   copy SRC DST [CHUNK]  the movie save's copy of SRC to DST (MB/s)
#include <sys/time.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/ImageViewEx.h"
#include "app/MovieFileCopy.h"
#include "app/PictureController.h"

namespace {

long long wallNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void spin(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Paints the window now and hands the result to the X server.
void present(zv::AppWindow* window) {
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

zv::PictureController* openPicture(zv::AppDelegate& app, const QString& path) {
    if (!app.openContent(path)) return nullptr;
    zv::AppWindow* window = app.window();
    spin([window] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    present(window);
    return qobject_cast<zv::PictureController*>(window->contentViewController());
}

struct Stats {
    double median, worst;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

void print(const char* what, QSize size, const std::vector<double>& samples) {
    const Stats s = stats(samples);
    std::printf("  %-8s window %4dx%-4d  median %6.2f ms  worst %6.2f ms  (n=%zu)\n", what,
                size.width(), size.height(), s.median, s.worst, samples.size());
}

int steps(const QString& path, const std::vector<QSize>& sizes) {
    zv::AppDelegate app;
    zv::PictureController* c = openPicture(app, path);
    if (!c) return 1;
    zv::AppWindow* window = app.window();
    constexpr int kRuns = 20;
    auto timed = [window](const std::function<void()>& op) {
        QElapsedTimer t;
        t.start();
        op();
        present(window);
        return t.nsecsElapsed() / 1e6;
    };
    auto resizeTo = [window, c](QSize size) {
        window->resize(size);
        spin([&] {
            return c->height() == size.height() - zv::AppWindow::kTitlebarHeight &&
                   c->width() == size.width();
        });
    };
    for (QSize size : sizes) {
        resizeTo(size);
        present(window);
        const QSize actual = window->size();
        std::vector<double> in, out, wheel, drag, fit, resize;
        for (int i = 0; i < kRuns; ++i) in.push_back(timed([c] { c->zoomIn(); }));
        for (int i = 0; i < kRuns; ++i) out.push_back(timed([c] { c->zoomOut(); }));
        // The wheel at a third of the view, in and out by turns, as a person scrolls.
        const QPointF at(c->width() / 3.0, c->height() / 3.0);
        for (int i = 0; i < kRuns; ++i) {
            wheel.push_back(timed([&] {
                QWheelEvent event(at, c->mapToGlobal(at), QPoint(), QPoint(0, i % 2 ? -120 : 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(c, &event);
            }));
        }
        // Dragging the zoomed picture: one mouse move of 6 pixels per step.
        c->zoomIn();
        c->zoomIn();
        zv::ImageViewEx* view = c->imageView();
        auto mouse = [view](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
            QMouseEvent event(type, local, view->mapToGlobal(local), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(view, &event);
        };
        const QPointF grip = view->mapFrom(c, QPointF(c->width() / 2.0, c->height() / 2.0));
        mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        for (int i = 0; i < kRuns; ++i) {
            const double dx = i % 2 ? -6 : 6;
            drag.push_back(
                timed([&] { mouse(QEvent::MouseMove, grip + QPointF(dx, 3), Qt::LeftButton); }));
        }
        mouse(QEvent::MouseButtonRelease, grip, Qt::NoButton);
        for (int i = 0; i < kRuns; ++i) {
            c->zoomIn();
            resizeTo(size);
            fit.push_back(timed([c] { c->fit(); }));
            spin([] { return false; }, 20);
        }
        const QSize smaller = actual - QSize(actual.width() / 10, actual.height() / 10);
        for (int i = 0; i < kRuns; ++i) {
            const QSize to = i % 2 ? actual : smaller;
            resize.push_back(timed([&] { resizeTo(to); }));
        }
        print("zoom in", actual, in);
        print("zoom out", actual, out);
        print("wheel", actual, wheel);
        print("drag", actual, drag);
        print("fit", QSize(qRound(*c->windowWidth()), qRound(*c->windowHeight())), fit);
        print("resize", actual, resize);
    }
    std::printf("  peak RSS %ld MB\n", peakRssKb() / 1024);
    window->close();
    return 0;
}

int open(const QString& path) {
    zv::AppDelegate app;
    if (!openPicture(app, path)) return 1;
    std::printf("first-picture-ns %lld\npeak-rss-kb %ld\n", wallNs(), peakRssKb());
    app.window()->close();
    return 0;
}

// Polls rows across the screen until, on at least kRowsNeeded of them, kPixelsNeeded sampled
// pixels are within kTolerance of `colour` in every channel.
int watch(QRgb colour, double seconds) {
    constexpr int kRowsNeeded = 3;
    constexpr int kPixelsNeeded = 200;  // sampled every 2 pixels: 400 pixels of a row
    constexpr int kTolerance = 48;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    const QRect area = screen->geometry();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        int rows = 0;
        for (double share : {0.2, 0.3, 0.4, 0.5}) {
            const int y = area.top() + int(area.height() * share);
            const QImage row = screen->grabWindow(0, area.left(), y, area.width(), 1).toImage();
            int near = 0;
            for (int x = 0; x < row.width(); x += 2) {
                const QRgb p = row.pixel(x, 0);
                near += std::abs(qRed(p) - qRed(colour)) <= kTolerance &&
                        std::abs(qGreen(p) - qGreen(colour)) <= kTolerance &&
                        std::abs(qBlue(p) - qBlue(colour)) <= kTolerance;
            }
            rows += near >= kPixelsNeeded;
        }
        if (rows >= kRowsNeeded) {
            std::printf("first-picture-ns %lld\n", wallNs());
            return 0;
        }
        QThread::msleep(3);
    }
    return 1;
}

int reader(const QString& path) {
    QImageReader r(path);
    r.setAutoTransform(true);
    r.setAllocationLimit(zv::PictureController::kDecodeLimitMiB);
    const QImage image = r.read();
    if (image.isNull()) return 1;
    std::printf("first-picture-ns %lld\npeak-rss-kb %ld\n", wallNs(), peakRssKb());
    return 0;
}

int copy(const char* from, const char* to, std::size_t chunk) {
    std::atomic<bool> cancel{false};
    QElapsedTimer t;
    t.start();
    const auto r = zv::copyMovieFile(from, to, nullptr, cancel, chunk);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (r.status != zv::MovieFileCopyResult::Status::copied) return 1;
    std::printf("copied %.0f MB in %.2f s: %.0f MB/s (chunk %zu KiB)\n", r.bytes / 1048576.0,
                seconds, r.bytes / 1048576.0 / seconds, chunk / 1024);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: %s steps|open|reader FILE [WxH...] | watch RRGGBB [SECONDS] | copy SRC DST "
            "[CHUNK]\n",
            argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "copy")
        return argc < 4 ? 2
                        : copy(argv[2], argv[3],
                               argc > 4 ? std::stoul(argv[4]) : zv::kMovieCopyChunkBytes);
    if (mode == "reader") {
        QGuiApplication app(argc, argv);
        return reader(QString::fromLocal8Bit(argv[2]));
    }
    if (mode == "watch") {
        QGuiApplication app(argc, argv);
        return watch(QRgb(std::stoul(argv[2], nullptr, 16)), argc > 3 ? std::stod(argv[3]) : 30);
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    zv::Dialog::setResponder([](const QString& text, const QStringList&) {
        std::fprintf(stderr, "alert: %s\n", qPrintable(text));
        return 0;
    });
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (mode == "open") return open(file);
    std::vector<QSize> sizes;
    for (int i = 3; i < argc; ++i) {
        int w = 0, h = 0;
        if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2) sizes.emplace_back(w, h);
    }
    if (sizes.empty()) sizes = {QSize(1280, 720), QSize(1920, 1080)};
    return steps(file, sizes);
}

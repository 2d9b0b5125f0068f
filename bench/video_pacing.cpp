// Prints: refresh-callback interval mean and standard deviation of MetalPlayView's display link
// at 60 Hz; for a 30 fps synthetic source, the share of frames shown for other than exactly two
// refreshes; and the CPU time (all threads, so llvmpipe's too) per 1080p NV12 frame uploaded and
// drawn offscreen, and per frame shown through the view; and what tone mapping costs: a 1080p
// P010 picture tagged PQ, HLG and SDR, each drawn offscreen into a 1280x720 10-bit target.
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QOpenGLWindow>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/model/OrvOptions.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/dispatch/Clock.h"
#include "platform/gpu/DisplayLink.h"
#include "platform/gpu/GLFunctions.h"
#include "platform/gpu/OffscreenContext.h"
#include "platform/gpu/RenderTarget.h"
#include "platform/image/FourCC.h"
#include "platform/image/ImageBuffer.h"
#include "video/MetalPlayView.h"
#include "video/MetalRender.h"

using namespace zv;

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The display link's timestamps are on this clock.
double nowSeconds() { return platform::mediaClockSeconds(); }

std::shared_ptr<PlatformPixelBuffer> nv12Picture(int width, int height, int seed) {
    auto image = platform::ImageBuffer::make(platform::kPixelFormat420YpCbCr8BiPlanarVideoRange,
                                             width, height);
    for (int p = 0; p < 2; ++p) {
        auto& plane = image->plane(p);
        for (int y = 0; y < plane.height; ++y)
            std::memset(plane.data + y * plane.bytesPerRow, (y + seed * 7) & 0xff,
                        size_t(plane.bytesPerRow));
    }
    image->attachments().yCbCrMatrix = "ITU-R 709-2";
    image->attachments().fullRangeVideo = false;
    return std::make_shared<PlatformPixelBuffer>(image);
}

// A 30 fps source on a real-time clock: a frame is due once the clock has reached it.
class PacedSource final : public OutputRenderSourceDelegate {
  public:
    explicit PacedSource(std::vector<std::shared_ptr<PlatformPixelBuffer>> pictures)
        : pictures_(std::move(pictures)) {}
    double currentPlaybackTime() const override { return start_ ? nowSeconds() - start_ : 0; }
    std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) override {
        return nextOutputFrameAt(type, nowSeconds());
    }
    std::shared_ptr<MEFrame> nextOutputFrameAt(MediaType, double hostTime) override {
        // The clock starts with the first refresh, so the run does not open with a backlog.
        if (!start_) start_ = hostTime;
        // A view that looks ahead also asks about refreshes still to come; only the calls for
        // the present refresh count as refreshes.
        if (hostTime <= nowSeconds() + 0.001) tickTimes.push_back(nowSeconds());
        const double frameTime = double(next_) / 30.0;
        if (hostTime - start_ < frameTime) return nullptr;
        auto frame = std::make_shared<VideoVTBFrame>(Timebase{1, 30},
                                                     pictures_[size_t(next_) % pictures_.size()]);
        frame->setPosition(next_++);
        refreshOfFrame.push_back(hostTime);
        dueTimes.push_back(hostTime);
        return frame;
    }
    void setAudioTime(MediaTime) override {}
    void setVideoTime(MediaTime) override {}

    std::vector<double> tickTimes;
    std::vector<double> refreshOfFrame;  // the refresh each frame was handed out for
    std::deque<double> dueTimes;         // the refresh each frame handed out is for

  private:
    std::vector<std::shared_ptr<PlatformPixelBuffer>> pictures_;
    double start_ = 0;
    int64_t next_ = 0;
};

// What reaches the window: at every buffer swap that brings a new frame, how long after that
// frame's refresh the swap came, and the interval between such swaps.
struct SwapRecorder {
    std::vector<double> latencies, swapTimes;
    void swapped(PacedSource& source) {
        const double now = nowSeconds();
        double due = -1;
        while (!source.dueTimes.empty() && source.dueTimes.front() <= now) {
            due = source.dueTimes.front();
            source.dueTimes.pop_front();
        }
        if (due < 0) return;  // a repaint of the same picture
        latencies.push_back((now - due) * 1e3);
        swapTimes.push_back(now);
    }
    void print(double seconds) const {
        auto stats = [](const std::vector<double>& v, double& mean, double& sd) {
            mean = 0, sd = 0;
            if (v.empty()) return;
            for (double x : v) mean += x;
            mean /= double(v.size());
            for (double x : v) sd += (x - mean) * (x - mean);
            sd = std::sqrt(sd / double(v.size()));
        };
        std::vector<double> intervals;
        int notTwo = 0;
        for (size_t i = 1; i < swapTimes.size(); ++i) {
            intervals.push_back((swapTimes[i] - swapTimes[i - 1]) * 1e3);
            if (std::lround(intervals.back() / (1000.0 / 60)) != 2) ++notTwo;
        }
        double lm, ls, im, is;
        stats(latencies, lm, ls);
        stats(intervals, im, is);
        std::printf(
            "  swaps with a new frame %zu in %.0f s; refresh-to-swap %.2f ms (sd %.2f); "
            "swap interval %.2f ms (sd %.2f), not two refreshes %d (%.1f%%)\n",
            swapTimes.size(), seconds, lm, ls, im, is, notTwo,
            intervals.empty() ? 0.0 : 100.0 * notTwo / double(intervals.size()));
    }
};

void offscreenUploadAndDraw(int width, int height, int frames) {
    auto context = platform::OffscreenContext::make();
    if (!context) {
        std::printf("offscreen: no OpenGL 3.3 context\n");
        return;
    }
    std::vector<std::shared_ptr<PlatformPixelBuffer>> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(nv12Picture(width, height, i));
    auto target = platform::RenderTarget::make(width, height, platform::ColorFormat::bgra8Unorm);
    MetalRender render;
    render.draw(*pictures[0], DisplayEnum::plane, target->drawable());  // warm-up
    const double cpu0 = cpuSeconds(), wall0 = nowSeconds();
    for (int i = 0; i < frames; ++i)
        render.draw(*pictures[size_t(i) % pictures.size()], DisplayEnum::plane, target->drawable());
    const double cpu = cpuSeconds() - cpu0, wall = nowSeconds() - wall0;
    std::printf(
        "offscreen %dx%d NV12 upload+draw: %.2f ms CPU/frame (all threads), %.2f ms wall/frame\n",
        width, height, cpu / frames * 1e3, wall / frames * 1e3);
}

// A 10-bit bi-planar picture of ramps and mixtures (every pixel a little different, so nothing
// is cheaper for being flat), BT.2020 limited range, with the given transfer.
std::shared_ptr<PlatformPixelBuffer> p010Picture(int width, int height, const char* transfer) {
    auto image = platform::ImageBuffer::make(platform::kPixelFormat420YpCbCr10BiPlanarVideoRange,
                                             width, height);
    for (int p = 0; p < 2; ++p) {
        auto& plane = image->plane(p);
        for (int y = 0; y < plane.height; ++y) {
            auto* row = reinterpret_cast<uint16_t*>(plane.data + y * plane.bytesPerRow);
            for (int x = 0; x < plane.bytesPerRow / 2; ++x)
                row[x] = uint16_t((64 + (x * 7 + y * 3 + p * 311) % 877) << 6);
        }
    }
    image->attachments().yCbCrMatrix = "ITU-R 2020";
    image->attachments().colorPrimaries = "ITU-R 2020";
    image->attachments().transferFunction = transfer;
    image->attachments().fullRangeVideo = false;
    image->attachments().masteringPeakNits = 1000.0;
    return std::make_shared<PlatformPixelBuffer>(image);
}

void offscreenToneMapping(int frames) {
    auto context = platform::OffscreenContext::make();
    if (!context) return;
    auto target = platform::RenderTarget::make(1280, 720, platform::ColorFormat::bgr10a2Unorm);
    MetalRender render;
    double sdrMs = 0;
    for (const char* transfer : {"ITU-R 2020", "SMPTE ST 2084 PQ", "ITU-R 2100 HLG"}) {
        auto picture = p010Picture(1920, 1080, transfer);
        render.draw(*picture, DisplayEnum::plane, target->drawable());  // warm-up
        const double cpu0 = cpuSeconds();
        for (int i = 0; i < frames; ++i)
            render.draw(*picture, DisplayEnum::plane, target->drawable());
        const double ms = (cpuSeconds() - cpu0) / frames * 1e3;
        if (sdrMs == 0) sdrMs = ms;
        std::printf("offscreen 1080p P010 into 1280x720, %s (%s): %.2f ms CPU/frame, %.2fx SDR\n",
                    transfer, render.lastDraw().pipeline->fragmentFunction.c_str(), ms, ms / sdrMs);
    }
}

// A real event loop, not a processEvents spin: the CPU figures must be the view's alone.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `direct`: the view lies in a window with nothing over it, so its pictures take the native
// window; otherwise every picture goes through the widget stack's composition.
void pacing(int viewWidth, int viewHeight, double seconds, bool direct) {
    OrvOptions::preferredFramesPerSecond = 60;
    std::vector<std::shared_ptr<PlatformPixelBuffer>> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(nv12Picture(1920, 1080, i));
    auto source = std::make_shared<PacedSource>(pictures);
    QWidget holder;
    holder.resize(viewWidth, viewHeight);
    auto& view = *new MetalPlayView(std::make_shared<OrvOptions>(), &holder);
    view.setDirectPresentation(direct);
    view.setGeometry(0, 0, viewWidth, viewHeight);
    view.setContentMode(ContentMode::scaleAspectFit);
    holder.show();
    view.setRenderSource(source);
    SwapRecorder swaps;
    QObject::connect(&view, &MetalPlayView::pictureOnScreen, [&] { swaps.swapped(*source); });
    runFor(300);
    const double cpu0 = cpuSeconds();
    view.setPaused(false);
    runFor(int(seconds * 1000));
    view.setPaused(true);
    const double cpu = cpuSeconds() - cpu0;

    const auto& t = source->tickTimes;
    std::vector<double> intervals;
    for (size_t i = 1; i < t.size(); ++i) intervals.push_back((t[i] - t[i - 1]) * 1e3);
    double mean = 0, var = 0, worst = 0;
    for (double v : intervals) mean += v;
    mean /= double(intervals.size());
    for (double v : intervals) {
        var += (v - mean) * (v - mean);
        worst = std::max(worst, std::abs(v - mean));
    }
    const double sd = std::sqrt(var / double(intervals.size()));
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double q) { return sorted[size_t(q * double(sorted.size() - 1))]; };
    const auto& shown = source->refreshOfFrame;
    int notTwo = 0;
    for (size_t i = 1; i < shown.size(); ++i)
        if (std::lround((shown[i] - shown[i - 1]) * 60) != 2) ++notTwo;
    std::printf("view %dx%d (%s), 1080p NV12 at 30 fps, 60 Hz link, %.0f s:\n", viewWidth,
                viewHeight, view.directPresents() > 0 ? "direct window" : "widget composition",
                seconds);
    std::printf(
        "  refresh calls %zu (%.2f/s), interval mean %.3f ms, sd %.3f ms, worst |dev| %.2f ms\n",
        t.size(), double(t.size()) / seconds, mean, sd, worst);
    std::printf("  interval percentiles p1 %.2f, p10 %.2f, p50 %.2f, p90 %.2f, p99 %.2f ms\n",
                pct(0.01), pct(0.1), pct(0.5), pct(0.9), pct(0.99));
    std::printf("  frames %zu, painted %lld; due at refreshes other than 2 apart: %d (%.2f%%)\n",
                shown.size(), static_cast<long long>(view.framesDrawn()), notTwo,
                shown.size() > 1 ? 100.0 * notTwo / double(shown.size() - 1) : 0.0);
    std::printf("  CPU (all threads) per shown frame, drawing to screen: %.2f ms\n",
                shown.empty() ? 0.0 : cpu / double(shown.size()) * 1e3);
    swaps.print(seconds);
}

// For comparison, a plain native GL window (in a container widget) that draws each due frame
// itself at its refresh and swaps: no drawing ahead, no widget stack, nothing over it.
class NativeView final : public QOpenGLWindow {
  public:
    explicit NativeView(std::shared_ptr<PacedSource> source)
        : source_(std::move(source)), link_([this] { refresh(); }) {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        setFormat(format);
    }
    ~NativeView() override {
        makeCurrent();
        render_.reset();
    }
    platform::DisplayLink& link() { return link_; }
    int64_t framesDrawn = 0;

  protected:
    void paintGL() override {
        if (!picture_ || !render_) return;
        platform::Drawable drawable;
        drawable.framebuffer = defaultFramebufferObject();
        const int w = int(width() * devicePixelRatio()), h = int(height() * devicePixelRatio());
        drawable.width = picture_->width();
        drawable.height = picture_->height();
        drawable.viewport = MetalPlayView::contentRect(ContentMode::scaleAspectFit,
                                                       {drawable.width, drawable.height}, w, h);
        auto* gl = platform::currentGL();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, drawable.framebuffer);
        gl->glViewport(0, 0, w, h);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        if (render_->draw(*picture_, DisplayEnum::plane, drawable)) ++framesDrawn;
    }
    void initializeGL() override { render_ = std::make_unique<MetalRender>(); }

  private:
    void refresh() {
        auto frame = source_->nextOutputFrameAt(MediaType::video, link_.targetTimestamp());
        auto* video = dynamic_cast<VideoVTBFrame*>(frame.get());
        if (!video) return;
        picture_ = video->corePixelBuffer();
        update();
    }
    std::shared_ptr<PacedSource> source_;
    std::shared_ptr<BufferProtocol> picture_;
    std::unique_ptr<MetalRender> render_;
    platform::DisplayLink link_;
};

void nativePacing(int viewWidth, int viewHeight, double seconds) {
    std::vector<std::shared_ptr<PlatformPixelBuffer>> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(nv12Picture(1920, 1080, i));
    auto source = std::make_shared<PacedSource>(pictures);
    auto* window = new NativeView(source);
    QWidget holder;
    auto* container = QWidget::createWindowContainer(window, &holder);
    holder.resize(viewWidth, viewHeight);
    container->resize(viewWidth, viewHeight);
    holder.show();
    SwapRecorder swaps;
    QObject::connect(window, &QOpenGLWindow::frameSwapped, [&] { swaps.swapped(*source); });
    runFor(300);
    const double cpu0 = cpuSeconds();
    window->link().setPaused(false);
    runFor(int(seconds * 1000));
    window->link().setPaused(true);
    const double cpu = cpuSeconds() - cpu0;
    std::printf("plain native window %dx%d, same source and link, %.0f s:\n", viewWidth, viewHeight,
                seconds);
    std::printf("  frames drawn %lld, CPU (all threads) per drawn frame %.2f ms\n",
                static_cast<long long>(window->framesDrawn),
                window->framesDrawn ? cpu / double(window->framesDrawn) * 1e3 : 0.0);
    swaps.print(seconds);
}

}  // namespace

// Usage: video_pacing [--offscreen] [--view WxH ...] [--native WxH ...]; with no arguments all
// of them at 640x360 and 1280x720. Each --view runs twice: through the direct window, then with
// every picture composed by the widget stack.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool offscreen = argc == 1;
    std::vector<std::pair<int, int>> views, natives;
    for (int i = 1; i < argc; ++i) {
        int w = 0, h = 0;
        if (std::strcmp(argv[i], "--offscreen") == 0) offscreen = true;
        const bool view = std::strcmp(argv[i], "--view") == 0;
        const bool native = std::strcmp(argv[i], "--native") == 0;
        if ((view || native) && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &w, &h) == 2)
            (view ? views : natives).emplace_back(w, h);
    }
    if (argc == 1) views = natives = {{640, 360}, {1280, 720}};
    if (offscreen) {
        offscreenUploadAndDraw(1920, 1080, 120);
        offscreenToneMapping(120);
    }
    for (auto [w, h] : views) {
        pacing(w, h, 5, true);
        pacing(w, h, 5, false);
    }
    for (auto [w, h] : natives) nativePacing(w, h, 5);
    return 0;
}

// Prints: refresh-callback interval mean and standard deviation of MetalPlayView's display link
// at 60 Hz; for a 30 fps synthetic source, the share of frames shown for other than exactly two
// refreshes; and the CPU time (all threads, so llvmpipe's too) per 1080p NV12 frame uploaded and
// drawn offscreen, and per frame shown through the view.
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/OrvOptions.h"
#include "engine/PlatformPixelBuffer.h"
#include "engine/VideoVTBFrame.h"
#include "platform/dispatch/Clock.h"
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
        ++ticks;
        tickTimes.push_back(nowSeconds());
        const double frameTime = double(next_) / 30.0;
        if (hostTime - start_ < frameTime) return nullptr;
        auto frame = std::make_shared<VideoVTBFrame>(Timebase{1, 30},
                                                     pictures_[size_t(next_) % pictures_.size()]);
        frame->setPosition(next_++);
        shownAtTick.push_back(ticks);
        return frame;
    }
    void setAudioTime(MediaTime) override {}
    void setVideoTime(MediaTime) override {}

    int64_t ticks = 0;
    std::vector<double> tickTimes;
    std::vector<int64_t> shownAtTick;

  private:
    std::vector<std::shared_ptr<PlatformPixelBuffer>> pictures_;
    double start_ = 0;
    int64_t next_ = 0;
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

void pacing(int viewWidth, int viewHeight, double seconds) {
    OrvOptions::preferredFramesPerSecond = 60;
    std::vector<std::shared_ptr<PlatformPixelBuffer>> pictures;
    for (int i = 0; i < 4; ++i) pictures.push_back(nv12Picture(1920, 1080, i));
    auto source = std::make_shared<PacedSource>(pictures);
    MetalPlayView view(std::make_shared<OrvOptions>());
    view.resize(viewWidth, viewHeight);
    view.setContentMode(1);
    view.show();
    view.setRenderSource(source);
    // A real event loop, not a processEvents spin: the CPU figure must be the view's alone.
    auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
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
    const auto& shown = source->shownAtTick;
    int notTwo = 0;
    for (size_t i = 1; i < shown.size(); ++i)
        if (shown[i] - shown[i - 1] != 2) ++notTwo;
    std::printf("view %dx%d, 1080p NV12 at 30 fps, 60 Hz link, %.0f s:\n", viewWidth, viewHeight,
                seconds);
    std::printf(
        "  refresh calls %zu (%.2f/s), interval mean %.3f ms, sd %.3f ms, worst |dev| %.2f ms\n",
        t.size(), double(t.size()) / seconds, mean, sd, worst);
    std::printf("  interval percentiles p1 %.2f, p10 %.2f, p50 %.2f, p90 %.2f, p99 %.2f ms\n",
                pct(0.01), pct(0.1), pct(0.5), pct(0.9), pct(0.99));
    std::printf("  frames shown %zu, painted %lld; shown for other than 2 refreshes: %d (%.2f%%)\n",
                shown.size(), static_cast<long long>(view.framesDrawn()), notTwo,
                shown.size() > 1 ? 100.0 * notTwo / double(shown.size() - 1) : 0.0);
    std::printf("  CPU (all threads) per shown frame incl. widget composition: %.2f ms\n",
                shown.empty() ? 0.0 : cpu / double(shown.size()) * 1e3);
}

}  // namespace

// Usage: video_pacing [--offscreen] [--view WxH ...]; with no arguments all of them.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool offscreen = argc == 1;
    std::vector<std::pair<int, int>> views;
    for (int i = 1; i < argc; ++i) {
        int w = 0, h = 0;
        if (std::strcmp(argv[i], "--offscreen") == 0) offscreen = true;
        if (std::strcmp(argv[i], "--view") == 0 && i + 1 < argc &&
            std::sscanf(argv[++i], "%dx%d", &w, &h) == 2)
            views.emplace_back(w, h);
    }
    if (argc == 1) views = {{640, 360}, {1280, 720}};
    if (offscreen) offscreenUploadAndDraw(1920, 1080, 120);
    for (auto [w, h] : views) pacing(w, h, 5);
    return 0;
}

#include "video/MetalPlayView.h"

#include <algorithm>
#include <cmath>

#include "engine/PixelBuffer.h"
#include "engine/VideoVTBFrame.h"
#include "platform/dispatch/Clock.h"
#include "platform/gpu/GLFunctions.h"
#include "platform/gpu/MainScreen.h"

namespace zv {

MetalPlayView::MetalPlayView(std::shared_ptr<OrvOptions> options, QWidget* parent)
    : QOpenGLWidget(parent), options_(std::move(options)), displayLink_([this] { drawFrame(); }) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    setFormat(format);
    // The view fully repaints every time; opaque, so nothing behind it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    displayLink_.setPreferredFramesPerSecond(int(OrvOptions::preferredFramesPerSecond.load()));
    FrameOutput::setPaused(true);
}

MetalPlayView::~MetalPlayView() {
    // GL objects of the renderer go while the view's context is still there.
    if (context()) makeCurrent();
}

void MetalPlayView::setRenderSource(std::weak_ptr<OutputRenderSourceDelegate> source) {
    mainRenderSource_ = source;
    FrameOutput::setRenderSource(std::move(source));
}

void MetalPlayView::setPaused(bool paused) {
    FrameOutput::setPaused(paused);
    displayLink_.setPreferredFramesPerSecond(int(OrvOptions::preferredFramesPerSecond.load()));
    displayLink_.setPaused(paused);
}

void MetalPlayView::setDrawableSize(std::pair<double, double> size) {
    if (size == drawableSize_) return;
    drawableSize_ = size;
    update();
}

void MetalPlayView::setContentMode(int mode) {
    contentMode_ = mode;
    if (mode == 0 || mode == 1 || mode == 2 || mode == 4) gravityMode_ = mode;
    update();
}

void MetalPlayView::setBoundsRotation(double degrees) {
    boundsRotation_ = degrees;
    update();
}

std::pair<double, double> MetalPlayView::drawableSizeFor(const BufferProtocol& picture,
                                                         OrvOptions& options,
                                                         std::pair<double, double> screenSize) {
    if (options.display.load() != DisplayEnum::plane) return screenSize;
    const std::pair<double, double> size{double(picture.width()), double(picture.height())};
    const auto pixelAspect = picture.aspectRatio();
    if (auto wanted = options.displayAspectRatio(size, pixelAspect))
        return {size.first, wanted->second * size.first / wanted->first};
    return {size.first, size.second * pixelAspect.second / pixelAspect.first};
}

platform::Rect MetalPlayView::contentRect(int gravityMode, std::pair<double, double> drawable,
                                          int viewWidth, int viewHeight) {
    const auto [dw, dh] = drawable;
    if (gravityMode == 0 || dw <= 0 || dh <= 0 || !std::isfinite(dw) || !std::isfinite(dh))
        return {0, 0, viewWidth, viewHeight};
    double scale = 1;
    if (gravityMode == 1) scale = std::min(viewWidth / dw, viewHeight / dh);
    if (gravityMode == 2) scale = std::max(viewWidth / dw, viewHeight / dh);
    const int w = int(std::lround(dw * scale));
    const int h = int(std::lround(dh * scale));
    return {(viewWidth - w) / 2, (viewHeight - h) / 2, w, h};
}

void MetalPlayView::drawFrame() {
    auto source = mainRenderSource_.lock();
    if (!source) return;
    auto frame = source->nextOutputFrameAt(MediaType::video, displayLink_.targetTimestamp());
    auto* video = dynamic_cast<VideoVTBFrame*>(frame.get());
    if (!video) return;
    pixelBuffer_ = video->corePixelBuffer();
    if (!pixelBuffer_) return;
    // The render source only takes the time over when no audio drives the clock.
    source->setVideoTime(video->presentationTime());
    steerRefreshPhase(*source, *frame);
    if (options_)
        drawableSize_ = drawableSizeFor(*pixelBuffer_, *options_, platform::mainScreenSize());
    ++framesShown_;
    update();
}

void MetalPlayView::steerRefreshPhase(OutputRenderSourceDelegate& source, const MEFrame& frame) {
    // How long after its due time this frame was taken. Best is half a refresh: then neither an
    // early nor a late tick moves the frame to another refresh. Frames that were not just due
    // (a seek, a stall, a clock driven by the video itself) say nothing about the phase.
    const double period = displayLink_.periodSeconds();
    const double delay = options_ ? options_->audioDelay.load() : 0;
    // The clock at the refresh this callback is for (it may run late).
    const double sinceRefresh = platform::mediaClockSeconds() - displayLink_.targetTimestamp();
    const double lateness = source.currentPlaybackTime() - sinceRefresh + delay - frame.seconds();
    if (!(lateness >= 0 && lateness < 1.5 * period)) return;
    const double error = std::clamp(lateness - period / 2, -period / 2, period / 2);
    // A fraction of the error per frame: timer jitter averages out, a real offset goes in a
    // fraction of a second.
    displayLink_.shiftPhase(-0.2 * error);
}

void MetalPlayView::initializeGL() {}

void MetalPlayView::paintGL() {
    // Qt's offscreen platform calls paintGL without a usable context.
    if (!context() || !platform::currentGL()) return;
    const double ratio = devicePixelRatioF();
    const int fbWidth = int(std::lround(width() * ratio));
    const int fbHeight = int(std::lround(height() * ratio));
    drawable_.framebuffer = defaultFramebufferObject();
    drawable_.width = drawableSize_.first;
    drawable_.height = drawableSize_.second;
    if (drawable_.width <= 0 || drawable_.height <= 0) {
        drawable_.width = fbWidth;
        drawable_.height = fbHeight;
    }
    drawable_.boundsRotationDegrees = boundsRotation_;
    // Fit and fill depend on the aspect only; centre shows the drawable's pixels one to one.
    drawable_.viewport =
        contentRect(gravityMode_, {drawable_.width, drawable_.height}, fbWidth, fbHeight);
    auto* gl = platform::currentGL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, drawable_.framebuffer);
    gl->glViewport(0, 0, fbWidth, fbHeight);
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (!pixelBuffer_ || !options_) return;
    drawable_.colorFormat = pixelBuffer_->bitDepth() == 10 ? platform::ColorFormat::bgr10a2Unorm
                                                           : platform::ColorFormat::bgra8Unorm;
    if (render_.draw(*pixelBuffer_, options_->display.load(), drawable_)) ++framesDrawn_;
}

}  // namespace zv

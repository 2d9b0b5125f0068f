#include "video/MetalPlayView.h"

#include <algorithm>
#include <cmath>

#include "engine/PixelBuffer.h"
#include "engine/VideoVTBFrame.h"
#include "platform/dispatch/Clock.h"
#include "platform/gpu/GLFunctions.h"
#include "platform/gpu/MainScreen.h"

namespace zv {

namespace {
// A frame drawn ahead that is this far from the clock at its refresh belongs to the time before
// a seek.
constexpr double kStaleAheadSeconds = 0.5;
}  // namespace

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
    // The next frame is drawn ahead as soon as the present one is on screen, so the drawing
    // never delays a refresh that shows a picture.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] { lookAhead(false); });
}

MetalPlayView::~MetalPlayView() {
    // The context outlives this part of the object: its end must not reach the members below.
    QObject::disconnect(contextConnection_);
    // GL objects of the renderer and the framebuffers drawn ahead go while the view's context is
    // still there.
    if (context()) makeCurrent();
    aheadTargets_[0].reset();
    aheadTargets_[1].reset();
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
    forgetDrawingsAhead();
    update();
}

void MetalPlayView::setContentMode(int mode) {
    contentMode_ = mode;
    if (mode == 0 || mode == 1 || mode == 2 || mode == 4) gravityMode_ = mode;
    forgetDrawingsAhead();
    update();
}

void MetalPlayView::setBoundsRotation(double degrees) {
    boundsRotation_ = degrees;
    forgetDrawingsAhead();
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
    // Driven by a test or a tool rather than the link: the refresh is now.
    const double refresh = displayLink_.isInCallback() ? displayLink_.targetTimestamp()
                                                       : platform::mediaClockSeconds();
    const double period = displayLink_.periodSeconds();
    if (ahead_ && ahead_->dueAt <= refresh + period / 2) {
        Ahead ahead = std::move(*ahead_);
        ahead_.reset();
        // Drawn before a seek moved the clock far from it: not this refresh's picture.
        if (std::abs(clockAt(*source, refresh) - ahead.picture.frame->seconds()) <
            kStaleAheadSeconds)
            showPicture(*source, std::move(ahead.picture), ahead.target, refresh);
    }
    // Unforeseen: the first frame, a frame after a seek, or one that came late from the decoder.
    if (auto frame = source->nextOutputFrameAt(MediaType::video, refresh)) {
        auto picture = pictureOf(std::move(frame));
        if (!picture) return;
        showPicture(*source, std::move(*picture), -1, refresh);
    }
    lastRefresh_ = refresh;
    // After a picture was shown the look ahead waits for it to reach the screen.
    lookAhead(true);
}

void MetalPlayView::lookAhead(bool fromRefresh) {
    if (ahead_ || isPaused() || lastRefresh_ <= 0) return;
    if (fromRefresh && shownAtRefresh_ == lastRefresh_ && isVisible()) return;
    auto source = mainRenderSource_.lock();
    if (!source) return;
    const double period = displayLink_.periodSeconds();
    // The next frame is due at one of the next two refreshes (at most 60 frames a second are
    // shown; slower video leaves refreshes without a new frame between them).
    for (int refreshes = 1; refreshes <= 2; ++refreshes) {
        const double dueAt = lastRefresh_ + refreshes * period;
        auto frame = source->nextOutputFrameAt(MediaType::video, dueAt);
        if (!frame) continue;
        auto picture = pictureOf(std::move(frame));
        if (!picture) return;
        ahead_ = Ahead{std::move(*picture), dueAt, -1};
        drawAhead(*ahead_);
        return;
    }
}

std::optional<MetalPlayView::Picture> MetalPlayView::pictureOf(std::shared_ptr<MEFrame> frame) {
    auto* video = dynamic_cast<VideoVTBFrame*>(frame.get());
    if (!video) return std::nullopt;
    auto pixelBuffer = video->corePixelBuffer();
    if (!pixelBuffer) {
        // A frame without a picture leaves the view without one.
        pixelBuffer_ = nullptr;
        shownTarget_ = -1;
        return std::nullopt;
    }
    std::pair<double, double> size = drawableSize_;
    if (options_) size = drawableSizeFor(*pixelBuffer, *options_, platform::mainScreenSize());
    return Picture{std::move(frame), std::move(pixelBuffer), size};
}

void MetalPlayView::showPicture(OutputRenderSourceDelegate& source, Picture picture, int drawnInto,
                                double refresh) {
    pixelBuffer_ = std::move(picture.pixelBuffer);
    drawableSize_ = picture.drawableSize;
    shownTarget_ = drawnInto;
    // The render source only takes the time over when no audio drives the clock.
    if (auto* video = dynamic_cast<VideoVTBFrame*>(picture.frame.get()))
        source.setVideoTime(video->presentationTime());
    steerRefreshPhase(source, *picture.frame, refresh);
    shownAtRefresh_ = refresh;
    ++framesShown_;
    update();
}

std::pair<int, int> MetalPlayView::framebufferSize() const {
    const double ratio = devicePixelRatioF();
    return {int(std::lround(width() * ratio)), int(std::lround(height() * ratio))};
}

void MetalPlayView::drawAhead(Ahead& ahead) {
    // Hidden, or without a context (offscreen platform): the picture is drawn if it is painted.
    if (!isVisible() || !isValid() || !context()) return;
    const auto [fbWidth, fbHeight] = framebufferSize();
    if (fbWidth <= 0 || fbHeight <= 0) return;
    makeCurrent();
    if (platform::currentGL()) {
        const int index = shownTarget_ == 0 ? 1 : 0;
        auto& target = aheadTargets_[index];
        if (!target || target->width() != fbWidth || target->height() != fbHeight)
            target =
                platform::RenderTarget::make(fbWidth, fbHeight, platform::ColorFormat::bgra8Unorm);
        if (target && drawPicture(target->drawable().framebuffer, ahead.picture.pixelBuffer.get(),
                                  ahead.picture.drawableSize, fbWidth, fbHeight))
            ahead.target = index;
    }
    doneCurrent();
}

void MetalPlayView::forgetDrawingsAhead() {
    shownTarget_ = -1;
    if (ahead_) ahead_->target = -1;
}

double MetalPlayView::clockAt(const OutputRenderSourceDelegate& source, double refresh) const {
    // The source's clock is for now; the callback for a refresh may run a little after it.
    const double sinceRefresh = platform::mediaClockSeconds() - refresh;
    const double delay = options_ ? options_->audioDelay.load() : 0;
    return source.currentPlaybackTime() - sinceRefresh + delay;
}

void MetalPlayView::steerRefreshPhase(OutputRenderSourceDelegate& source, const MEFrame& frame,
                                      double refresh) {
    // How long after its due time this frame was shown. Best is half a refresh: then neither an
    // early nor a late tick moves the frame to another refresh. Frames that were not just due
    // (a seek, a stall, a clock driven by the video itself) say nothing about the phase.
    if (!displayLink_.isInCallback()) return;
    const double period = displayLink_.periodSeconds();
    const double lateness = clockAt(source, refresh) - frame.seconds();
    if (!(lateness >= 0 && lateness < 1.5 * period)) return;
    const double error = std::clamp(lateness - period / 2, -period / 2, period / 2);
    // A fraction of the error per frame: timer jitter averages out, a real offset goes in a
    // fraction of a second.
    displayLink_.shiftPhase(-0.2 * error);
}

void MetalPlayView::initializeGL() {
    // The framebuffers drawn ahead die with the context (the widget moved to another window);
    // a new context starts without them.
    QObject::disconnect(contextConnection_);
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        forgetDrawingsAhead();
        aheadTargets_[0].reset();
        aheadTargets_[1].reset();
        doneCurrent();
    });
}

void MetalPlayView::resizeGL(int, int) { forgetDrawingsAhead(); }

bool MetalPlayView::drawPicture(uint32_t framebuffer, const BufferProtocol* pixelBuffer,
                                std::pair<double, double> drawableSize, int fbWidth, int fbHeight) {
    drawable_.framebuffer = framebuffer;
    drawable_.width = drawableSize.first;
    drawable_.height = drawableSize.second;
    if (drawable_.width <= 0 || drawable_.height <= 0) {
        drawable_.width = fbWidth;
        drawable_.height = fbHeight;
    }
    drawable_.boundsRotationDegrees = boundsRotation_;
    // Fit and fill depend on the aspect only; centre shows the drawable's pixels one to one.
    drawable_.viewport =
        contentRect(gravityMode_, {drawable_.width, drawable_.height}, fbWidth, fbHeight);
    auto* gl = platform::currentGL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, fbWidth, fbHeight);
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (!pixelBuffer || !options_) return false;
    drawable_.colorFormat = pixelBuffer->bitDepth() == 10 ? platform::ColorFormat::bgr10a2Unorm
                                                          : platform::ColorFormat::bgra8Unorm;
    return render_.draw(*pixelBuffer, options_->display.load(), drawable_);
}

void MetalPlayView::paintGL() {
    // Qt's offscreen platform calls paintGL without a usable context.
    if (!context() || !platform::currentGL()) return;
    const auto [fbWidth, fbHeight] = framebufferSize();
    const auto* drawn = shownTarget_ >= 0 ? aheadTargets_[shownTarget_].get() : nullptr;
    if (drawn && drawn->width() == fbWidth && drawn->height() == fbHeight) {
        auto* gl = platform::currentGL();
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn->framebuffer());
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
        gl->glBlitFramebuffer(0, 0, fbWidth, fbHeight, 0, 0, fbWidth, fbHeight, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        ++framesDrawn_;
        return;
    }
    if (drawPicture(defaultFramebufferObject(), pixelBuffer_.get(), drawableSize_, fbWidth,
                    fbHeight))
        ++framesDrawn_;
}

}  // namespace zv

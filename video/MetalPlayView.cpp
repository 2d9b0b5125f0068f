#include "video/MetalPlayView.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/model/VideoVTBFrame.h"
#include "platform/dispatch/Clock.h"
#include "platform/gpu/DirectSurface.h"
#include "platform/gpu/GLFunctions.h"
#include "platform/gpu/MainScreen.h"

namespace zv {

namespace {
// A frame drawn ahead that is this far from the clock at its refresh belongs to the time before
// a seek.
constexpr double kStaleAheadSeconds = 0.5;
// While the window's repaints are held, the widgets over the picture are drawn again this often
// (at most), with the next picture drawn ahead, or over the last one when no picture is.
constexpr double kOverlayInterval = 1.0 / 30;
constexpr double kOverlayIntervalWithoutPictures = 0.1;

bool directPresentationByDefault() {
    if (qgetenv("ZV_DIRECT_PRESENT") == "0") return false;
    // Native child windows over widgets are an X11 matter; elsewhere the widget stack composes.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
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
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        emit pictureOnScreen();
        lookAhead(false);
    });
    setDirectPresentation(directPresentationByDefault());
}

MetalPlayView::~MetalPlayView() {
    if (qApp) qApp->removeEventFilter(this);
    // A window that outlives the view repaints again.
    if (windowRepaintsHeld_) askWindowToRepaint();
    dropDirectSurface();
    // The context outlives this part of the object: its end must not reach the members below.
    QObject::disconnect(contextConnection_);
    // GL objects of the renderer and the framebuffers drawn ahead go while the view's context is
    // still there.
    if (context()) makeCurrent();
    aheadTargets_[0].reset();
    aheadTargets_[1].reset();
    dropOverlayTexture();
}

void MetalPlayView::setRenderSource(std::weak_ptr<OutputRenderSourceDelegate> source) {
    mainRenderSource_ = source;
    FrameOutput::setRenderSource(std::move(source));
}

void MetalPlayView::setPaused(bool paused) {
    FrameOutput::setPaused(paused);
    if (paused && ahead_ && ahead_->drawing.target == kBackBuffer && directSurface_) {
        // The picture drawn ahead stays in the window unless its swap came first; then it is
        // the picture the pause shows.
        directSurface_->cancelSwap();
        if (directSurface_->hasSwapped(ahead_->drawing.number)) {
            Ahead ahead = std::move(*ahead_);
            ahead_.reset();
            if (auto source = mainRenderSource_.lock())
                showPicture(*source, std::move(ahead.picture), ahead.drawing, ahead.dueAt);
        }
    }
    displayLink_.setPreferredFramesPerSecond(int(OrvOptions::preferredFramesPerSecond.load()));
    displayLink_.setPaused(paused);
    updateWindowRepaintHold();
    // The last picture may have come with the widgets as they were a moment before.
    if (paused && overlayStale()) scheduleOverlayPresent();
}

void MetalPlayView::setDrawableSize(std::pair<double, double> size) {
    if (size == drawableSize_) return;
    drawableSize_ = size;
    forgetDrawingsAhead();
    repaintPicture();
}

void MetalPlayView::setContentMode(int mode) {
    contentMode_ = mode;
    if (mode == 0 || mode == 1 || mode == 2 || mode == 4) gravityMode_ = mode;
    forgetDrawingsAhead();
    repaintPicture();
}

void MetalPlayView::setBoundsRotation(double degrees) {
    boundsRotation_ = degrees;
    forgetDrawingsAhead();
    repaintPicture();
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
                                          int viewWidth, int viewHeight,
                                          double boundsRotationDegrees) {
    auto [dw, dh] = drawable;
    // The turn is drawn inside the rectangle, so a picture turned a quarter is laid out by its
    // turned shape, and kept in that shape even when stretching: stretched to a view of another
    // shape the turned picture would be squeezed across.
    if (std::abs(std::fmod(boundsRotationDegrees, 180.0)) == 90.0) {
        std::swap(dw, dh);
        if (gravityMode == 0) gravityMode = 1;
    }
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
    // The event filter sees widgets come and go; what it cannot see (the view's GL context
    // arriving after it was shown) is caught here, once a refresh.
    if (directPresentation_) updatePresentationPath();
    updateWindowRepaintHold();
    // Driven by a test or a tool rather than the link: the refresh is now.
    const double refresh = displayLink_.isInCallback() ? displayLink_.targetTimestamp()
                                                       : platform::mediaClockSeconds();
    const double period = displayLink_.periodSeconds();
    if (ahead_ && ahead_->dueAt <= refresh + period / 2) {
        Ahead ahead = std::move(*ahead_);
        ahead_.reset();
        // Drawn before a seek moved the clock far from it: not this refresh's picture, unless
        // the window swapped it in already.
        bool show = std::abs(clockAt(*source, refresh) - ahead.picture.frame->seconds()) <
                    kStaleAheadSeconds;
        if (!show && ahead.drawing.target == kBackBuffer && directSurface_) {
            directSurface_->cancelSwap();
            show = directSurface_->hasSwapped(ahead.drawing.number);
        }
        if (show) showPicture(*source, std::move(ahead.picture), ahead.drawing, refresh);
    }
    // Unforeseen: the first frame, a frame after a seek, or one that came late from the decoder.
    if (auto frame = source->nextOutputFrameAt(MediaType::video, refresh)) {
        auto picture = pictureOf(std::move(frame));
        if (!picture) return;
        showPicture(*source, std::move(*picture), {}, refresh);
    }
    lastRefresh_ = refresh;
    // Held, the widgets tell of no changes: without a picture drawn ahead to take them along,
    // they are drawn again here now and then (and shown below when they changed).
    if (windowRepaintsHeld_ && !overlays_.empty() &&
        !(ahead_ && ahead_->drawing.target == kBackBuffer) &&
        platform::mediaClockSeconds() - overlayDrawnAt_ >= kOverlayIntervalWithoutPictures)
        drawOverlay();
    // Widgets over the picture changed and no new picture took them to the screen: this
    // refresh shows them over the picture already there. Unless the next picture is drawn
    // ahead into the window: it is due within two refreshes, the next one after it brings the
    // change along, and showing the old picture again would cost drawing that one again.
    if (overlayStale() && shownAtRefresh_ != refresh && isPresentingDirectly() &&
        !(ahead_ && ahead_->drawing.target == kBackBuffer))
        presentDirectly();
    // After a picture was shown the look ahead waits for it to reach the screen.
    lookAhead(true);
}

void MetalPlayView::lookAhead(bool fromRefresh) {
    if (ahead_ || isPaused() || lastRefresh_ <= 0) return;
    if (fromRefresh && shownAtRefresh_ == lastRefresh_ && isVisible() && !isPresentingDirectly())
        return;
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
        ahead_ = Ahead{std::move(*picture), dueAt, {}};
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
        shown_ = {};
        return std::nullopt;
    }
    std::pair<double, double> size = drawableSize_;
    if (options_) size = drawableSizeFor(*pixelBuffer, *options_, platform::mainScreenSize());
    return Picture{std::move(frame), std::move(pixelBuffer), size};
}

void MetalPlayView::showPicture(OutputRenderSourceDelegate& source, Picture picture,
                                Drawing drawing, double refresh) {
    pixelBuffer_ = std::move(picture.pixelBuffer);
    drawableSize_ = picture.drawableSize;
    shown_ = drawing;
    shownPresented_ = false;
    // The render source only takes the time over when no audio drives the clock.
    if (auto* video = dynamic_cast<VideoVTBFrame*>(picture.frame.get()))
        source.setVideoTime(video->presentationTime());
    steerRefreshPhase(source, *picture.frame, refresh);
    shownAtRefresh_ = refresh;
    ++framesShown_;
    emit picturePresented(picture.frame->seconds(), clockAt(source, refresh));
    repaintPicture();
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
    if (isPresentingDirectly()) {
        // Straight into the window with the widgets over it: its refresh only swaps.
        ahead.drawing = {};
        // (A little early counts: refresh ticks jitter around the interval.)
        if (windowRepaintsHeld_ && !overlays_.empty() &&
            platform::mediaClockSeconds() - overlayDrawnAt_ >= kOverlayInterval * 0.9)
            overlayDirty_ = true;
        if (overlayDirty_) drawOverlay();
        // The window swaps it at its refresh by itself, however late the main thread's tick
        // for that refresh runs; the tick then finds it on screen. A pause takes it back.
        const uint64_t number =
            drawIntoWindow(ahead.picture.pixelBuffer.get(), ahead.picture.drawableSize,
                           isPaused() ? std::nullopt : std::optional<double>(ahead.dueAt));
        if (number) ahead.drawing = {kBackBuffer, number, overlayVersion_};
        return;
    }
    // Textures recycled here may still be read by the direct window's last drawing.
    if (directSurface_) directSurface_->waitForDrawing();
    makeCurrent();
    if (platform::currentGL()) {
        const int index = shown_.target == 0 ? 1 : 0;
        if (auto* target = aheadTarget(index, fbWidth, fbHeight);
            target && drawPicture(target->framebuffer(), ahead.picture.pixelBuffer.get(),
                                  ahead.picture.drawableSize, fbWidth, fbHeight))
            ahead.drawing = {index, 0, 0};
    }
    doneCurrent();
}

uint64_t MetalPlayView::drawIntoWindow(const BufferProtocol* pixelBuffer,
                                       std::pair<double, double> drawableSize,
                                       std::optional<double> swapAt) {
    return directSurface_->drawIntoBackBuffer(
        [&](uint32_t framebuffer, QSize size) {
            // The swap that shows it waits for whatever is left of the drawing; until then the
            // main thread is free.
            return drawPicture(framebuffer, pixelBuffer, drawableSize, size.width(), size.height(),
                               false);
        },
        overlay_.rects.empty() ? nullptr : &overlay_, swapAt);
}

platform::RenderTarget* MetalPlayView::aheadTarget(int index, int width, int height) {
    auto& target = aheadTargets_[index];
    if (!target || target->width() != width || target->height() != height)
        target = platform::RenderTarget::make(width, height, platform::ColorFormat::bgra8Unorm);
    return target.get();
}

void MetalPlayView::forgetDrawingsAhead() {
    shown_ = {};
    if (ahead_) {
        if (ahead_->drawing.target == kBackBuffer && directSurface_) directSurface_->cancelSwap();
        ahead_->drawing = {};
    }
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
    // A new context (the view moved to another window) shares nothing with the direct window's.
    dropDirectSurface();
    // The framebuffers drawn ahead die with the context (the widget moved to another window);
    // a new context starts without them.
    QObject::disconnect(contextConnection_);
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        forgetDrawingsAhead();
        aheadTargets_[0].reset();
        aheadTargets_[1].reset();
        dropOverlayTexture();
        doneCurrent();
    });
}

void MetalPlayView::resizeGL(int, int) { forgetDrawingsAhead(); }

bool MetalPlayView::drawPicture(uint32_t framebuffer, const BufferProtocol* pixelBuffer,
                                std::pair<double, double> drawableSize, int fbWidth, int fbHeight,
                                bool wait) {
    drawable_.framebuffer = framebuffer;
    drawable_.waitUntilDrawn = wait;
    drawable_.width = drawableSize.first;
    drawable_.height = drawableSize.second;
    if (drawable_.width <= 0 || drawable_.height <= 0) {
        drawable_.width = fbWidth;
        drawable_.height = fbHeight;
    }
    drawable_.boundsRotationDegrees = boundsRotation_;
    // Fit and fill depend on the aspect only; centre shows the drawable's pixels one to one.
    drawable_.viewport = contentRect(
        gravityMode_, {drawable_.width, drawable_.height}, fbWidth, fbHeight,
        options_ && options_->display.load() == DisplayEnum::plane ? boundsRotation_ : 0);
    auto* gl = platform::currentGL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, fbWidth, fbHeight);
    // The renderer fills the picture's planes into textures before it clears and draws: a
    // clear here first would begin the drawing, and a software rasteriser then has to finish
    // that clear before it lets a plane texture of the last picture be written again.
    bool drawn = false;
    if (pixelBuffer && options_) {
        drawable_.colorFormat = pixelBuffer->bitDepth() > 8 ? platform::ColorFormat::bgr10a2Unorm
                                                            : platform::ColorFormat::bgra8Unorm;
        drawn = render_.draw(*pixelBuffer, options_->display.load(), drawable_);
    }
    if (!drawn) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glViewport(0, 0, fbWidth, fbHeight);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    return drawn;
}

void MetalPlayView::paintGL() {
    // Qt's offscreen platform calls paintGL without a usable context.
    if (!context() || !platform::currentGL()) return;
    // Textures recycled here may still be read by the direct window's last drawing.
    if (directSurface_) directSurface_->waitForDrawing();
    const auto [fbWidth, fbHeight] = framebufferSize();
    const auto* drawn =
        shown_.target == 0 || shown_.target == 1 ? aheadTargets_[shown_.target].get() : nullptr;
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

void MetalPlayView::setDirectPresentation(bool enabled) {
    if (enabled == directPresentation_) return;
    directPresentation_ = enabled;
    // Widgets anywhere in the window are watched: one that comes over the picture must take
    // the direct window away before it is painted there.
    if (enabled)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    updatePresentationPath();
}

bool MetalPlayView::isPresentingDirectly() const {
    return directContainer_ && directSurface_ && directContainer_->isVisible() &&
           directSurface_->isExposed() && directSurface_->isUsable();
}

int64_t MetalPlayView::directPresents() const {
    return directSurface_ ? directSurface_->presents() : 0;
}

void MetalPlayView::repaintPicture() {
    if (isPresentingDirectly() && presentDirectly()) return;
    update();
}

bool MetalPlayView::presentDirectly() {
    const auto [fbWidth, fbHeight] = framebufferSize();
    if (fbWidth <= 0 || fbHeight <= 0 || !context()) return false;
    bool presented = false;
    if (shown_.target == kBackBuffer) {
        // Drawn ahead into the window with the widgets over it as they were then: only the swap
        // is left. A widget change since comes with the next picture, or at the next refresh
        // when none is drawn ahead (drawFrame); drawing this one again for it would cost a
        // full pass just before its refresh. When the window lost the drawing (resized,
        // something else presented), it is drawn again below.
        presented = directSurface_->presentDrawn(shown_.number);
        if (presented) overlayOnScreen_ = shown_.overlayVersion;
        shown_ = {};
    }
    if (!presented && overlayDirty_) drawOverlay();
    const platform::DirectSurface::Overlay* overlay = overlay_.rects.empty() ? nullptr : &overlay_;
    if (!presented && !shownPresented_ && pixelBuffer_) {
        // A new picture that was not drawn ahead (the first, one after a seek, one the decoder
        // gave late): also straight into the window, one pass.
        const uint64_t number = drawIntoWindow(pixelBuffer_.get(), drawableSize_);
        presented = number && directSurface_->presentDrawn(number);
        if (presented) overlayOnScreen_ = overlayVersion_;
    }
    if (!presented) {
        // Shown again (an overlay change, an expose, a resize): copied from a framebuffer that
        // keeps the picture, so that further changes only copy. Without a picture the cleared
        // framebuffer is what the widget would show too.
        const platform::RenderTarget* drawn = shownPictureTarget(fbWidth, fbHeight);
        presented = drawn && directSurface_->present(drawn->texture(), fbWidth, fbHeight, overlay);
        if (presented) overlayOnScreen_ = overlayVersion_;
    }
    if (!presented) {
        if (!directSurface_->isUsable()) {
            // GL cannot present there: the widget stack shows the pictures from now on.
            directPresentation_ = false;
            qApp->removeEventFilter(this);
            if (directContainer_) directContainer_->hide();
            updateWindowRepaintHold();
        }
        return false;
    }
    shownPresented_ = true;
    ++framesDrawn_;
    emit pictureOnScreen();
    return true;
}

const platform::RenderTarget* MetalPlayView::shownPictureTarget(int fbWidth, int fbHeight) {
    if (shown_.target == 0 || shown_.target == 1) {
        const auto* drawn = aheadTargets_[shown_.target].get();
        if (drawn && drawn->width() == fbWidth && drawn->height() == fbHeight) return drawn;
    }
    // Textures recycled here may still be read by the direct window's last drawing.
    if (directSurface_) directSurface_->waitForDrawing();
    makeCurrent();
    if (!platform::currentGL()) {
        doneCurrent();
        return nullptr;
    }
    // Not the framebuffer that the picture drawn ahead uses.
    const int index = ahead_ && ahead_->drawing.target == 0 ? 1 : 0;
    auto* target = aheadTarget(index, fbWidth, fbHeight);
    if (target) {
        drawPicture(target->framebuffer(), pixelBuffer_.get(), drawableSize_, fbWidth, fbHeight);
        shown_ = {index, 0, 0};
    }
    doneCurrent();
    return target;
}

std::vector<QWidget*> MetalPlayView::overlayWidgets() const {
    std::vector<QWidget*> widgets;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisible()) widgets.push_back(widget);
    }
    const QWidget* top = window();
    const QRect mine(mapTo(top, QPoint(0, 0)), size());
    // Up the parent chain: at each level, siblings later in the list are stacked above, and
    // above everything of the levels below.
    for (const QWidget* level = this; level && !level->isWindow(); level = level->parentWidget()) {
        const QWidget* parent = level->parentWidget();
        if (!parent) break;
        bool above = false;
        for (QObject* child : parent->children()) {
            if (child == level) {
                above = true;
                continue;
            }
            auto* sibling = qobject_cast<QWidget*>(child);
            if (!above || !sibling || sibling == directContainer_ || sibling->isWindow() ||
                !sibling->isVisible())
                continue;
            if (QRect(sibling->mapTo(top, QPoint(0, 0)), sibling->size()).intersects(mine))
                widgets.push_back(sibling);
        }
    }
    return widgets;
}

bool MetalPlayView::canDrawOverlay(const std::vector<QWidget*>& widgets) {
    // Drawn by the widget painter, each widget can be drawn into an image; a native window or a
    // GL widget cannot.
    auto drawable = [](const QWidget* widget) {
        return !widget->internalWinId() && !widget->testAttribute(Qt::WA_NativeWindow) &&
               !widget->inherits("QOpenGLWidget") && !widget->inherits("QQuickWidget");
    };
    for (const QWidget* widget : widgets) {
        if (!drawable(widget)) return false;
        for (const QWidget* inner : widget->findChildren<QWidget*>())
            if (!inner->isWindow() && !drawable(inner)) return false;
    }
    return true;
}

void MetalPlayView::drawOverlay() {
    overlayDirty_ = false;
    overlayDrawnAt_ = platform::mediaClockSeconds();
    const uint64_t previousVersion = overlayVersion_;
    const std::vector<QRect> previousRects = std::move(overlay_.rects);
    ++overlayVersion_;
    overlay_.rects.clear();
    const auto [fbWidth, fbHeight] = framebufferSize();
    if (fbWidth <= 0 || fbHeight <= 0 || !context()) return;
    const QWidget* top = window();
    const QPoint origin = mapTo(top, QPoint(0, 0));
    std::vector<std::pair<QWidget*, QPoint>> widgets;
    QRegion covered;
    for (const auto& widget : overlays_) {
        if (!widget || !widget->isVisible()) continue;
        const QPoint at = widget->mapTo(top, QPoint(0, 0)) - origin;
        const QRect area = QRect(at, widget->size()) & rect();
        if (area.isEmpty()) continue;
        widgets.emplace_back(widget, at);
        covered += area;
    }
    if (widgets.empty()) return;
    const double ratio = devicePixelRatioF();
    if (overlayImage_.size() != QSize(fbWidth, fbHeight))
        overlayImage_ = QImage(fbWidth, fbHeight, QImage::Format_ARGB32_Premultiplied);
    overlayImage_.setDevicePixelRatio(ratio);
    {
        QPainter painter(&overlayImage_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& area : covered) painter.fillRect(area, Qt::transparent);
    }
    // Drawing a widget sends it a paint event; that one is not a change.
    drawingOverlay_ = true;
    for (const auto& [widget, at] : widgets)
        widget->render(&overlayImage_, at, QRegion(), QWidget::DrawChildren);
    drawingOverlay_ = false;
    // Disjoint rectangles in pixels: each is blended once.
    const QRect frame(0, 0, fbWidth, fbHeight);
    for (const QRect& area : covered) {
        const QRect pixels =
            QRect(QPoint(int(std::floor(area.left() * ratio)), int(std::floor(area.top() * ratio))),
                  QPoint(int(std::ceil((area.right() + 1) * ratio)) - 1,
                         int(std::ceil((area.bottom() + 1) * ratio)) - 1)) &
            frame;
        if (!pixels.isEmpty()) overlay_.rects.push_back(pixels);
    }
    // Drawn again as it was (while the window's repaints are held the widgets are drawn again on
    // a beat, changed or not): the texture holds it already and the screen needs nothing new.
    // Compared in place, so an unchanged overlay costs no copy.
    auto sameAsSent = [&] {
        if (!overlay_.texture || overlay_.texture != overlayTexture_ || overlay_.width != fbWidth ||
            overlay_.height != fbHeight || overlay_.rects != previousRects)
            return false;
        size_t at = 0;
        for (const QRect& pixels : overlay_.rects)
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                const size_t bytes = size_t(4) * size_t(pixels.width());
                if (at + bytes > overlayBytes_.size() ||
                    std::memcmp(overlayBytes_.data() + at,
                                overlayImage_.constScanLine(y) + 4 * pixels.x(), bytes) != 0)
                    return false;
                at += bytes;
            }
        return at == overlayBytes_.size();
    };
    if (sameAsSent()) {
        overlayVersion_ = previousVersion;
        return;
    }
    overlayBytes_.clear();
    for (const QRect& pixels : overlay_.rects)
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const uint8_t* row = overlayImage_.constScanLine(y) + 4 * pixels.x();
            overlayBytes_.insert(overlayBytes_.end(), row, row + 4 * pixels.width());
        }
    // The direct window's last drawing may still blend the texture about to be written.
    if (directSurface_) directSurface_->waitForDrawing();
    makeCurrent();
    auto* gl = platform::currentGL();
    if (!gl) {
        doneCurrent();
        overlay_.rects.clear();
        return;
    }
    if (!overlayTexture_ || overlay_.width != fbWidth || overlay_.height != fbHeight) {
        if (!overlayTexture_) gl->glGenTextures(1, &overlayTexture_);
        gl->glBindTexture(GL_TEXTURE_2D, overlayTexture_);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fbWidth, fbHeight, 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, nullptr);
        // One level, read texel by texel.
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        overlay_.width = fbWidth;
        overlay_.height = fbHeight;
    }
    gl->glBindTexture(GL_TEXTURE_2D, overlayTexture_);
    // Only the rectangles are sent; rows are those of the image, top down.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(overlayImage_.bytesPerLine() / 4));
    for (const QRect& pixels : overlay_.rects)
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, pixels.x(), pixels.y(), pixels.width(),
                            pixels.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                            overlayImage_.constScanLine(pixels.y()) + 4 * pixels.x());
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    // Leaving the context flushes the upload before the direct window's context reads it.
    doneCurrent();
    overlay_.texture = overlayTexture_;
    ++overlayDrawings_;
}

void MetalPlayView::scheduleOverlayPresent() {
    // While the display link runs, its refreshes show the change.
    if (!isPaused() || overlayPresentQueued_ || !isPresentingDirectly()) return;
    overlayPresentQueued_ = true;
    // After the event that changed a widget, so that all of its changes come at once.
    QTimer::singleShot(0, this, [this] {
        overlayPresentQueued_ = false;
        if (isPaused() && overlayStale() && isPresentingDirectly() && !presentDirectly()) update();
    });
}

void MetalPlayView::dropOverlayTexture() {
    // The view's context is current, or gone.
    if (overlayTexture_) {
        if (auto* gl = platform::currentGL()) gl->glDeleteTextures(1, &overlayTexture_);
    }
    overlayTexture_ = 0;
    overlay_ = {};
    ++overlayVersion_;
    overlayDirty_ = !overlays_.empty();
}

void MetalPlayView::updatePresentationPath() {
    bool wanted = directPresentation_ && isVisible() && parentWidget() && isValid() && context() &&
                  width() > 0 && height() > 0;
    std::vector<QWidget*> overlays;
    if (wanted) {
        overlays = overlayWidgets();
        wanted = canDrawOverlay(overlays);
    }
    if (!wanted) {
        overlays_.clear();
        if (directContainer_ && directContainer_->isVisible()) {
            directContainer_->hide();
            // The widget has not been painted while the window lay over it.
            update();
        }
        updateWindowRepaintHold();
        return;
    }
    if (!directContainer_) {
        directSurface_ = new platform::DirectSurface(context());
        directContainer_ = QWidget::createWindowContainer(directSurface_, parentWidget());
        directContainer_->setAttribute(Qt::WA_TransparentForMouseEvents);
        directContainer_->setFocusPolicy(Qt::NoFocus);
        connect(directSurface_, &platform::DirectSurface::needsPicture, this, [this] {
            if (isPresentingDirectly() && !presentDirectly()) update();
        });
    }
    if (!directSurface_->isUsable()) return;
    if (directContainer_->parentWidget() != parentWidget())
        directContainer_->setParent(parentWidget());
    if (directContainer_->geometry() != geometry()) directContainer_->setGeometry(geometry());
    if (!directContainer_->isVisible()) directContainer_->show();
    std::vector<QPointer<QWidget>> now(overlays.begin(), overlays.end());
    if (now != overlays_) {
        overlays_ = std::move(now);
        overlayDirty_ = true;
        scheduleOverlayPresent();
    }
}

void MetalPlayView::dropDirectSurface() {
    // Deleting the container deletes the window and its context.
    delete directContainer_.data();
    directContainer_ = nullptr;
    directSurface_ = nullptr;
}

void MetalPlayView::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    if (!overlays_.empty()) overlayDirty_ = true;
    if (directContainer_) updatePresentationPath();
}

void MetalPlayView::moveEvent(QMoveEvent* event) {
    QOpenGLWidget::moveEvent(event);
    if (directContainer_) updatePresentationPath();
}

void MetalPlayView::hideEvent(QHideEvent* event) {
    QOpenGLWidget::hideEvent(event);
    if (directContainer_) directContainer_->hide();
    updateWindowRepaintHold();
}

bool MetalPlayView::holdsWindowRepaints() const {
    const QWidget* top = window();
    return top && top != this && !isPaused() && isVisible() && isPresentingDirectly() &&
           QRect(mapTo(top, QPoint(0, 0)), size()).contains(top->rect());
}

void MetalPlayView::updateWindowRepaintHold() {
    const bool hold = holdsWindowRepaints();
    if (hold == windowRepaintsHeld_) return;
    windowRepaintsHeld_ = hold;
    // Let go: the window repaints what changed meanwhile.
    if (!hold) askWindowToRepaint();
}

void MetalPlayView::askWindowToRepaint() {
    // Its request was held back, and the toolkit asks for none while it thinks one is on its
    // way: this one is asked for here.
    if (QWidget* top = window(); top && top != this)
        QCoreApplication::postEvent(top, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool MetalPlayView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && watched == window() && watched != this) {
        updateWindowRepaintHold();
        if (windowRepaintsHeld_) return true;
    }
    // Shown, hidden, moved, resized or restacked: any of them can put a widget over the picture
    // or take it away, also while paused, when no refresh looks.
    const auto type = event->type();
    const bool placement = type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move ||
                           type == QEvent::Resize || type == QEvent::ZOrderChange;
    if (placement && watched->isWidgetType() && watched != directContainer_) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() && widget->window() == window()) {
            updatePresentationPath();
            // An overlay moved or resized, or one of its parts came or went.
            if (!overlays_.empty()) {
                overlayDirty_ = true;
                scheduleOverlayPresent();
            }
        }
    }
    // A widget over the picture, or a part of one, painted: the overlay shows it again.
    if (type == QEvent::Paint && !drawingOverlay_ && !overlays_.empty() && watched != this &&
        watched->isWidgetType()) {
        for (auto* widget = static_cast<QWidget*>(watched); widget && !widget->isWindow();
             widget = widget->parentWidget()) {
            if (std::find(overlays_.begin(), overlays_.end(), widget) == overlays_.end()) continue;
            overlayDirty_ = true;
            scheduleOverlayPresent();
            break;
        }
    }
    return QOpenGLWidget::eventFilter(watched, event);
}

}  // namespace zv

#include "video/MetalPlayView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "engine/model/VideoVTBFrame.h"
#include "platform/dispatch/Clock.h"
#include "platform/gpu/GLFunctions.h"
#include "platform/gpu/MainScreen.h"
#include "platform/gpu/RenderTarget.h"

namespace zv {

namespace {
// While the window's repaints are held, the widgets over the picture are captured again this
// often (at most), with the next picture drawn ahead, or over the last one when no picture is.
constexpr double kOverlayInterval = 1.0 / 30;
constexpr double kOverlayIntervalWithoutPictures = 0.1;
// While paused, new subtitles are looked for this often.
constexpr int kPausedSubtitleCheckMs = 100;
}  // namespace

MetalPlayView::MetalPlayView(std::shared_ptr<OrvOptions> options, QWidget* parent)
    : QOpenGLWidget(parent),
      options_(std::move(options)),
      displayLink_([this] { drawFrame(); }),
      pacer_(platform::mediaClockSeconds),
      overlay_(*this),
      subtitles_(*this),
      presenter_(*this, drawer_, overlay_) {
    presenter_.setSubtitles(&subtitles_);
    subtitleTimer_.setInterval(kPausedSubtitleCheckMs);
    connect(&subtitleTimer_, &QTimer::timeout, this, [this] {
        if (subtitleFeed_ && subtitleFeed_->version() != subtitleFeedVersion_) refreshSubtitles();
    });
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
        if (shown_.pixelBuffer) shown_.presented = true;
        emit pictureOnScreen();
        lookAhead(false);
    });
    overlay_.setHoldWanted([this] { return holdsWindowRepaints(); });
    connect(&overlay_, &WidgetOverlay::placementChanged, this, [this] {
        updatePresentationPath();
        // An overlay moved or resized, or one of its parts came or went.
        if (overlay_.hasWidgets()) {
            overlay_.markDirty();
            scheduleOverlayPresent();
        }
    });
    connect(&overlay_, &WidgetOverlay::widgetPainted, this, [this] { scheduleOverlayPresent(); });
    connect(&presenter_, &DirectPresenter::needsPicture, this, [this] {
        if (isPresentingDirectly() && !presentDirectly()) update();
    });
    connect(&presenter_, &DirectPresenter::gaveUp, this, [this] { updateWindowRepaintHold(); });
    setDirectPresentation(DirectPresenter::enabledByDefault());
}

MetalPlayView::~MetalPlayView() {
    overlay_.setWatching(false);
    presenter_.drop();
    // The context outlives this part of the object: its end must not reach the members below.
    QObject::disconnect(contextConnection_);
    // GL objects of the renderer, the framebuffers drawn ahead and the overlay go while the
    // view's context is still there.
    if (context()) makeCurrent();
    drawer_.dropFramebuffers();
    overlay_.dropTexture();
    subtitles_.dropTexture();
}

void MetalPlayView::setRenderSource(std::weak_ptr<OutputRenderSourceDelegate> source) {
    mainRenderSource_ = source;
    FrameOutput::setRenderSource(std::move(source));
}

void MetalPlayView::setPaused(bool paused) {
    FrameOutput::setPaused(paused);
    if (paused && pacer_.isAheadIn(DrawnInto::window)) {
        // The picture drawn ahead stays in the window unless its swap came first; then it is
        // the picture the pause shows.
        presenter_.cancelSwap();
        if (presenter_.hasSwapped(pacer_.ahead()->drawing.number)) {
            FramePacer::Ahead ahead = std::move(*pacer_.ahead());
            pacer_.ahead().reset();
            if (auto source = mainRenderSource_.lock())
                showPicture(*source, std::move(ahead.picture), ahead.drawing, ahead.dueAt);
        }
    }
    displayLink_.setPreferredFramesPerSecond(int(OrvOptions::preferredFramesPerSecond.load()));
    displayLink_.setPaused(paused);
    updateWindowRepaintHold();
    // The last picture may have come with the widgets as they were a moment before.
    if (paused && overlay_.isStale()) scheduleOverlayPresent();
    if (paused && subtitleFeed_)
        subtitleTimer_.start();
    else
        subtitleTimer_.stop();
}

void MetalPlayView::setSubtitleFeed(std::shared_ptr<SubtitleFeed> feed) {
    subtitleFeed_ = feed;
    subtitleFeedVersion_ = 0;
    subtitles_.setFeed(std::move(feed));
    if (isPaused() && subtitleFeed_) subtitleTimer_.start();
    refreshSubtitles();
}

void MetalPlayView::setSubtitlesVisible(bool visible) {
    subtitles_.setVisible(visible);
    refreshSubtitles();
}

void MetalPlayView::setSubtitleBottomInset(int pixels) {
    const int devicePixels = int(std::lround(pixels * devicePixelRatioF()));
    if (devicePixels == subtitles_.bottomInset()) return;
    subtitles_.setBottomInset(devicePixels);
    refreshSubtitles();
}

std::vector<QRect> MetalPlayView::subtitleRects() const {
    std::vector<QRect> rects;
    if (const auto* o = subtitles_.overlay()) {
        const double ratio = devicePixelRatioF();
        for (const QRect& r : o->rects)
            rects.emplace_back(int(r.x() / ratio), int(r.y() / ratio), int(r.width() / ratio),
                               int(r.height() / ratio));
    }
    return rects;
}

bool MetalPlayView::updateSubtitles(double seconds, std::pair<double, double> drawableSize) {
    if (subtitleFeed_) subtitleFeedVersion_ = subtitleFeed_->version();
    const auto [fbWidth, fbHeight] = framebufferSize();
    QRect pictureRect(0, 0, fbWidth, fbHeight);
    if (!options_ || options_->display.load() == DisplayEnum::plane) {
        // GL's rectangle (bottom-left origin) turned into the overlay's (top-left).
        const platform::Rect r =
            contentRect(contentMode_, drawableSize, fbWidth, fbHeight, boundsRotation_);
        pictureRect = QRect(r.x, fbHeight - r.y - r.height, r.width, r.height);
    }
    const double delay = options_ ? options_->subtitleDelay.load() : 0;
    return subtitles_.update(seconds, delay, pictureRect, QSize(fbWidth, fbHeight),
                             QSize(int(drawableSize.first), int(drawableSize.second)),
                             [this] { presenter_.waitForDrawing(); });
}

QImage MetalPlayView::grabPicture(bool withSubtitles) {
    const auto& picture = shown_.pixelBuffer;
    if (!picture || !context()) return {};
    std::pair<double, double> drawable = shown_.drawableSize;
    if (!(drawable.first > 0 && drawable.second > 0))
        drawable = {double(picture->width()), double(picture->height())};
    int width = int(std::lround(drawable.first));
    int height = int(std::lround(drawable.second));
    // A picture turned a quarter is drawn in its turned shape.
    const bool plane = !options_ || options_->display.load() == DisplayEnum::plane;
    if (plane && std::abs(std::fmod(boundsRotation_, 180.0)) == 90.0) std::swap(width, height);
    if (width <= 0 || height <= 0) return {};
    // Textures recycled here may still be read by the direct window's last drawing.
    presenter_.waitForDrawing();
    makeCurrent();
    QImage image;
    if (platform::currentGL()) {
        // The framebuffer is the picture's size, so every content mode fills it exactly.
        auto target =
            platform::RenderTarget::make(width, height, platform::ColorFormat::bgra8Unorm);
        if (target && drawer_.draw(target->framebuffer(), picture.get(), drawable, width, height,
                                   options_.get())) {
            std::vector<uint8_t> rgba = target->readRGBA();
            if (!rgba.empty())
                image = QImage(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888)
                            .convertToFormat(QImage::Format_RGB32);
        }
    }
    doneCurrent();
    if (withSubtitles && !image.isNull() && subtitles_.isVisible())
        drawSubtitlesOver(
            image, QSize(int(std::lround(drawable.first)), int(std::lround(drawable.second))));
    return image;
}

void MetalPlayView::drawSubtitlesOver(QImage& image, QSize pictureSize) const {
    if (!subtitleFeed_) return;
    // A renderer of its own, given every event the feed holds: the one of the view is at the
    // view's size, and its texture holds only the part on screen.
    SubtitleRenderer renderer;
    SubtitleFeed::Cursor cursor;
    SubtitleFeed::Update update;
    if (!subtitleFeed_->take(cursor, update)) return;
    renderer.apply(update);
    if (!renderer.isActive()) return;
    const double delay = options_ ? options_->subtitleDelay.load() : 0;
    const auto ms = int64_t(std::llround((subtitleSeconds_ - delay) * 1000));
    SubtitleRenderer::Image rendered;
    renderer.render(ms, image.width(), image.height(), pictureSize.width(), pictureSize.height(),
                    rendered);
    if (rendered.box.empty() || rendered.width != image.width() ||
        rendered.height != image.height())
        return;
    // Premultiplied BGRA words are what Qt's premultiplied ARGB32 holds.
    const QImage overlay(reinterpret_cast<const uchar*>(rendered.pixels.data()), rendered.width,
                         rendered.height, rendered.width * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.drawImage(0, 0, overlay);
}

void MetalPlayView::refreshSubtitles() {
    if (!updateSubtitles(subtitleSeconds_, shown_.drawableSize)) return;
    // Playing, the next picture shown brings them; paused, the picture is shown again now.
    if (isPaused()) repaintPicture();
}

void MetalPlayView::setDrawableSize(std::pair<double, double> size) {
    if (size == shown_.drawableSize) return;
    shown_.drawableSize = size;
    forgetDrawingsAhead();
    repaintPicture();
}

void MetalPlayView::setContentMode(ContentMode mode) {
    if (mode == contentMode_) return;
    contentMode_ = mode;
    drawer_.setContentMode(mode);
    forgetDrawingsAhead();
    repaintPicture();
}

void MetalPlayView::setBoundsRotation(double degrees) {
    if (degrees == boundsRotation_) return;
    boundsRotation_ = degrees;
    drawer_.setBoundsRotation(degrees);
    forgetDrawingsAhead();
    repaintPicture();
}

void MetalPlayView::setPictureLayout(PictureLayout layout) {
    if (layout == pictureLayout_) return;
    pictureLayout_ = layout;
    drawer_.setPictureLayout(layout);
    forgetDrawingsAhead();
    repaintPicture();
}

void MetalPlayView::setSphereView(const SphereView& view) {
    sphereView_ = view;
    drawer_.setSphereView(view);
    if (!looksAround()) return;
    forgetDrawingsAhead();
    repaintPicture();
}

void MetalPlayView::displayModeChanged() {
    if (options_ && shown_.pixelBuffer)
        shown_.drawableSize =
            drawableSizeFor(*shown_.pixelBuffer, *options_, platform::mainScreenSize());
    forgetDrawingsAhead();
    repaintPicture();
}

bool MetalPlayView::looksAround() const {
    return options_ && options_->display.load() != DisplayEnum::plane;
}

bool MetalPlayView::zoomSphere(int steps) {
    if (!looksAround()) return false;
    SphereView view = sphereView_;
    view.zoom(steps);
    setSphereView(view);
    return true;
}

void MetalPlayView::mousePressEvent(QMouseEvent* event) {
    if (!looksAround() || event->button() != Qt::LeftButton) {
        QOpenGLWidget::mousePressEvent(event);
        return;
    }
    dragFrom_ = event->position();
    dragging_ = false;
    event->accept();
}

void MetalPlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_ || !(event->buttons() & Qt::LeftButton)) {
        QOpenGLWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - *dragFrom_;
    if (!dragging_ && delta.manhattanLength() < QApplication::startDragDistance()) return;
    dragging_ = true;
    dragFrom_ = event->position();
    SphereView view = sphereView_;
    view.drag(delta.x(), delta.y(), height());
    setSphereView(view);
    event->accept();
}

void MetalPlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_ || event->button() != Qt::LeftButton) {
        QOpenGLWidget::mouseReleaseEvent(event);
        return;
    }
    // A press and release that did not drag is a click; this view has nothing to do for one.
    dragFrom_.reset();
    dragging_ = false;
    event->accept();
}

std::pair<double, double> MetalPlayView::drawableSizeFor(const BufferProtocol& picture,
                                                         OrvOptions& options,
                                                         std::pair<double, double> screenSize) {
    if (options.display.load() != DisplayEnum::plane) return screenSize;
    const std::pair<double, double> size{double(picture.width()), double(picture.height())};
    const auto pixelAspect = picture.aspectRatio();
    // The options may want a display shape for a picture whose stream does not say what shape
    // its pixels are; one that says is shown as it says (a 4:3 film in square pixels is 4:3).
    if (!picture.declaresPixelAspect())
        if (auto wanted = options.displayAspectRatio(size, pixelAspect))
            return {size.first, wanted->second * size.first / wanted->first};
    return {size.first, size.second * pixelAspect.second / pixelAspect.first};
}

void MetalPlayView::drawFrame() {
    auto source = mainRenderSource_.lock();
    if (!source) return;
    // The overlay's event filter sees widgets come and go; what it cannot see (the view's GL
    // context arriving after it was shown) is caught here, once a refresh.
    if (presenter_.isEnabled()) updatePresentationPath();
    updateWindowRepaintHold();
    // Driven by a test or a tool rather than the link: the refresh is now.
    const double refresh = displayLink_.isInCallback() ? displayLink_.targetTimestamp()
                                                       : platform::mediaClockSeconds();
    if (auto ahead = pacer_.takeDue(refresh, displayLink_.periodSeconds())) {
        // Taken before a seek moved the clock far from it: not this refresh's picture, unless
        // the window swapped it in already.
        bool show =
            FramePacer::goesWithClock(ahead->picture.frame->seconds(), clockAt(*source, refresh));
        if (!show && ahead->drawing.into == DrawnInto::window) {
            presenter_.cancelSwap();
            show = presenter_.hasSwapped(ahead->drawing.number);
        }
        if (show) showPicture(*source, std::move(ahead->picture), ahead->drawing, refresh);
    }
    // Unforeseen: the first frame, a frame after a seek, or one that came late from the decoder
    // (one far behind the clock gives way to a newer one that is due too).
    if (auto frame = pacer_.takeForRefresh(*source, refresh, displayLink_.periodSeconds(),
                                           options_ ? options_->audioDelay.load() : 0)) {
        auto picture = pictureOf(std::move(frame));
        if (!picture) return;
        showPicture(*source, std::move(*picture), {}, refresh);
    }
    pacer_.noteRefresh(refresh);
    const bool aheadInWindow = pacer_.isAheadIn(DrawnInto::window);
    // Held, the widgets tell of no changes: without a picture drawn ahead to take them along,
    // they are captured again here now and then (and shown below when they changed).
    if (overlay_.repaintsHeld() && overlay_.hasWidgets() && !aheadInWindow &&
        platform::mediaClockSeconds() - overlay_.capturedAt() >= kOverlayIntervalWithoutPictures)
        captureOverlay();
    // Widgets over the picture changed and no new picture took them to the screen: this
    // refresh shows them over the picture already there. Unless the next picture is drawn
    // ahead into the window: it is due within two refreshes and brings the change along, and
    // showing the old picture again would cost drawing that one again.
    if (overlay_.isStale() && pacer_.shownAtRefresh() != refresh && isPresentingDirectly() &&
        !aheadInWindow)
        presentDirectly();
    // After a picture was shown the look ahead waits for it to reach the screen.
    lookAhead(true);
}

void MetalPlayView::lookAhead(bool fromRefresh) {
    if (pacer_.ahead() || isPaused()) return;
    if (fromRefresh && pacer_.shownAtRefresh() == pacer_.lastRefresh() && isVisible() &&
        !isPresentingDirectly())
        return;
    auto source = mainRenderSource_.lock();
    if (!source) return;
    auto next = pacer_.takeNextAhead(*source, displayLink_.periodSeconds(),
                                     options_ ? options_->audioDelay.load() : 0);
    if (!next) return;
    auto picture = pictureOf(std::move(next->first));
    if (!picture) return;
    pacer_.ahead() = FramePacer::Ahead{std::move(*picture), next->second, {}};
    drawAhead(*pacer_.ahead());
}

std::optional<Picture> MetalPlayView::pictureOf(std::shared_ptr<MEFrame> frame) {
    auto* video = dynamic_cast<VideoVTBFrame*>(frame.get());
    if (!video) return std::nullopt;
    auto pixelBuffer = video->corePixelBuffer();
    if (!pixelBuffer) {
        // A frame without a picture leaves the view without one.
        shown_.pixelBuffer = nullptr;
        shown_.drawing = {};
        return std::nullopt;
    }
    std::pair<double, double> size = shown_.drawableSize;
    if (options_) size = drawableSizeFor(*pixelBuffer, *options_, platform::mainScreenSize());
    return Picture{std::move(frame), std::move(pixelBuffer), size};
}

void MetalPlayView::showPicture(OutputRenderSourceDelegate& source, Picture picture,
                                Drawing drawing, double refresh) {
    // The picture on screen again (a one-picture film starting its next pass, a seek that lands
    // where it was): the screen shows it already, and where it is kept for the overlay stays
    // good. Only pictures not drawn ahead are compared; those were drawn already.
    const bool unchanged = drawing.into == DrawnInto::nothing && shown_.presented &&
                           shown_.pixelBuffer && picture.drawableSize == shown_.drawableSize &&
                           picture.pixelBuffer->samePicture(*shown_.pixelBuffer);
    if (unchanged)
        shown_.pixelBuffer = std::move(picture.pixelBuffer);
    else
        shown_ = {std::move(picture.pixelBuffer), picture.drawableSize, drawing, false};
    // The render source only takes the time over when no audio drives the clock.
    if (auto* video = dynamic_cast<VideoVTBFrame*>(picture.frame.get()))
        source.setVideoTime(video->presentationTime());
    const double clock = clockAt(source, refresh);
    if (displayLink_.isInCallback())
        if (auto shift = FramePacer::phaseShift(clock - picture.frame->seconds(),
                                                displayLink_.periodSeconds()))
            displayLink_.shiftPhase(*shift);
    pacer_.noteShown(refresh);
    ++framesShown_;
    subtitleSeconds_ = picture.frame->seconds();
    const bool subtitlesChanged = updateSubtitles(subtitleSeconds_, shown_.drawableSize);
    emit picturePresented(picture.frame->seconds(), clock);
    if (!unchanged || subtitlesChanged)
        repaintPicture();
    else
        emit pictureOnScreen();
}

std::pair<int, int> MetalPlayView::framebufferSize() const {
    const double ratio = devicePixelRatioF();
    return {int(std::lround(width() * ratio)), int(std::lround(height() * ratio))};
}

DrawnInto MetalPlayView::aheadIn() const {
    return pacer_.ahead() ? pacer_.ahead()->drawing.into : DrawnInto::nothing;
}

void MetalPlayView::drawAhead(FramePacer::Ahead& ahead) {
    // Hidden, or without a context (offscreen platform): the picture is drawn if it is painted.
    if (!isVisible() || !isValid() || !context()) return;
    const auto [fbWidth, fbHeight] = framebufferSize();
    if (fbWidth <= 0 || fbHeight <= 0) return;
    if (isPresentingDirectly()) {
        // Straight into the window with the widgets over it: its refresh only swaps.
        ahead.drawing = {};
        // (A little early counts: refresh ticks jitter around the interval.)
        if (overlay_.repaintsHeld() && overlay_.hasWidgets() &&
            platform::mediaClockSeconds() - overlay_.capturedAt() >= kOverlayInterval * 0.9)
            overlay_.markDirty();
        if (overlay_.isDirty()) captureOverlay();
        updateSubtitles(ahead.picture.frame->seconds(), ahead.picture.drawableSize);
        // The window swaps it at its refresh by itself, however late the main thread's tick
        // for that refresh runs; the tick then finds it on screen. A pause takes it back.
        const uint64_t number = presenter_.drawIntoWindow(
            ahead.picture.pixelBuffer.get(), ahead.picture.drawableSize, options_.get(),
            isPaused() ? std::nullopt : std::optional<double>(ahead.dueAt));
        if (number) ahead.drawing = {DrawnInto::window, number, overlay_.version()};
        return;
    }
    // Textures recycled here may still be read by the direct window's last drawing.
    presenter_.waitForDrawing();
    makeCurrent();
    if (platform::currentGL()) {
        const DrawnInto into = otherFramebuffer(shown_.drawing.into);
        if (auto* target = drawer_.framebuffer(into, fbWidth, fbHeight);
            target && drawer_.draw(target->framebuffer(), ahead.picture.pixelBuffer.get(),
                                   ahead.picture.drawableSize, fbWidth, fbHeight, options_.get()))
            ahead.drawing = {into, 0, 0};
    }
    doneCurrent();
}

void MetalPlayView::forgetDrawingsAhead() {
    shown_.drawing = {};
    if (auto& ahead = pacer_.ahead()) {
        if (ahead->drawing.into == DrawnInto::window) presenter_.cancelSwap();
        ahead->drawing = {};
    }
}

double MetalPlayView::clockAt(const OutputRenderSourceDelegate& source, double refresh) const {
    return pacer_.clockAt(source, refresh, options_ ? options_->audioDelay.load() : 0);
}

void MetalPlayView::initializeGL() {
    // A new context (the view moved to another window) shares nothing with the direct window's.
    presenter_.drop();
    // The framebuffers drawn ahead die with the context (the widget moved to another window);
    // a new context starts without them.
    QObject::disconnect(contextConnection_);
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        forgetDrawingsAhead();
        drawer_.dropFramebuffers();
        overlay_.dropTexture();
        subtitles_.dropTexture();
        subtitleBlender_.drop();
        doneCurrent();
    });
}

void MetalPlayView::resizeGL(int, int) { forgetDrawingsAhead(); }

void MetalPlayView::paintGL() {
    // Qt's offscreen platform calls paintGL without a usable context.
    if (!context() || !platform::currentGL()) return;
    // Textures recycled here may still be read by the direct window's last drawing.
    presenter_.waitForDrawing();
    const auto [fbWidth, fbHeight] = framebufferSize();
    if (const auto* drawn = drawer_.framebufferAt(shown_.drawing.into, fbWidth, fbHeight)) {
        PictureDrawer::copy(*drawn, defaultFramebufferObject());
        ++framesDrawn_;
    } else if (drawer_.draw(defaultFramebufferObject(), shown_.pixelBuffer.get(),
                            shown_.drawableSize, fbWidth, fbHeight, options_.get())) {
        ++framesDrawn_;
    }
    // The subtitles over the picture as the direct window blends them; Qt then composes the
    // widgets (controls, badges) over the view.
    if (const auto* subtitles = subtitles_.overlay())
        subtitleBlender_.blend(*subtitles, defaultFramebufferObject(), QSize(fbWidth, fbHeight));
}

void MetalPlayView::setDirectPresentation(bool enabled) {
    if (enabled == presenter_.isEnabled()) return;
    presenter_.setEnabled(enabled);
    updatePresentationPath();
}

void MetalPlayView::repaintPicture() {
    if (isPresentingDirectly() && presentDirectly()) return;
    update();
}

bool MetalPlayView::presentDirectly() {
    if (!presenter_.presentShown(shown_, aheadIn(), options_.get())) return false;
    ++framesDrawn_;
    emit pictureOnScreen();
    return true;
}

void MetalPlayView::captureOverlay() {
    overlay_.capture([this] { presenter_.waitForDrawing(); });
}

void MetalPlayView::updatePresentationPath() {
    const bool widgetsChanged = presenter_.choosePath();
    updateWindowRepaintHold();
    if (widgetsChanged) scheduleOverlayPresent();
}

void MetalPlayView::scheduleOverlayPresent() {
    // While the display link runs, its refreshes show the change.
    if (!isPaused() || overlayPresentQueued_ || !isPresentingDirectly()) return;
    overlayPresentQueued_ = true;
    // After the event that changed a widget, so that all of its changes come at once.
    QTimer::singleShot(0, this, [this] {
        overlayPresentQueued_ = false;
        if (isPaused() && overlay_.isStale() && isPresentingDirectly() && !presentDirectly())
            update();
    });
}

void MetalPlayView::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    if (overlay_.hasWidgets()) overlay_.markDirty();
    if (presenter_.hasWindow()) updatePresentationPath();
    // The subtitles follow the picture's new rectangle; while playing the next picture does it.
    if (isPaused()) QTimer::singleShot(0, this, [this] { refreshSubtitles(); });
}

void MetalPlayView::moveEvent(QMoveEvent* event) {
    QOpenGLWidget::moveEvent(event);
    if (presenter_.hasWindow()) updatePresentationPath();
}

void MetalPlayView::hideEvent(QHideEvent* event) {
    QOpenGLWidget::hideEvent(event);
    presenter_.hide();
    updateWindowRepaintHold();
}

bool MetalPlayView::holdsWindowRepaints() const {
    const QWidget* top = window();
    return top && top != this && !isPaused() && isVisible() && isPresentingDirectly() &&
           QRect(mapTo(top, QPoint(0, 0)), size()).contains(top->rect());
}

}  // namespace zv

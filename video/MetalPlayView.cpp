#include "video/MetalPlayView.h"

#include <QMouseEvent>
#include <QTimer>
#include <cmath>

#include "engine/model/VideoVTBFrame.h"
#include "platform/dispatch/Clock.h"
#include "platform/gpu/GLFunctions.h"
#include "platform/gpu/MainScreen.h"

namespace zv {

namespace {
// While the window's repaints are held, the widgets over the picture are captured again this
// often (at most), with the next picture drawn ahead, or over the last one when no picture is.
constexpr double kOverlayInterval = 1.0 / 30;
constexpr double kOverlayIntervalWithoutPictures = 0.1;
}  // namespace

MetalPlayView::MetalPlayView(std::shared_ptr<OrvOptions> options, QWidget* parent)
    : QOpenGLWidget(parent),
      options_(std::move(options)),
      displayLink_([this] { drawFrame(); }),
      pacer_(platform::mediaClockSeconds),
      overlay_(*this),
      subtitles_(*this),
      presenter_(*this, drawer_, overlay_),
      subtitleTiming_(subtitles_, [this] { refreshSubtitles(); }) {
    presenter_.setSubtitles(&subtitles_);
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
    connect(&presenter_, &DirectPresenter::needsPicture, this, [this] { presentAgain(); });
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
    // The picture drawn ahead stays in the window unless its swap came first; then it is the
    // picture the pause shows.
    if (paused && pacer_.isAheadIn(DrawnInto::window)) {
        presenter_.cancelSwap();
        takeSwappedAhead();
    }
    displayLink_.setPreferredFramesPerSecond(int(OrvOptions::preferredFramesPerSecond.load()));
    displayLink_.setPaused(paused);
    updateWindowRepaintHold();
    // The last picture may have come with the widgets as they were a moment before.
    if (paused && overlay_.isStale()) scheduleOverlayPresent();
    subtitleTiming_.setPaused(paused);
}

void MetalPlayView::takeSwappedAhead() {
    if (!pacer_.isAheadIn(DrawnInto::window) ||
        !presenter_.hasSwapped(pacer_.ahead()->drawing.number))
        return;
    FramePacer::Ahead ahead = std::move(*pacer_.ahead());
    pacer_.ahead().reset();
    if (auto source = mainRenderSource_.lock())
        showPicture(*source, std::move(ahead.picture), ahead.drawing, ahead.dueAt);
}

void MetalPlayView::presentAgain() {
    if (!isPresentingDirectly()) return;
    // The window may have swapped the picture drawn ahead before this (its refresh came first):
    // then that one is on screen, and showing the one before it again would take the screen a
    // picture back until the next refresh. Otherwise presenting draws over the back buffer that
    // holds it, so its swap is taken back first and it is drawn again afterwards.
    if (pacer_.isAheadIn(DrawnInto::window)) {
        presenter_.cancelSwap();
        takeSwappedAhead();
    }
    if (!presentDirectly()) update();
    // (Paused, it is drawn once playing goes on.)
    if (!isPaused() && pacer_.isAheadIn(DrawnInto::window)) drawAhead(*pacer_.ahead());
}

void MetalPlayView::setSubtitleFeed(std::shared_ptr<SubtitleFeed> feed) {
    subtitleTiming_.setFeed(std::move(feed), isPaused());
    refreshSubtitles();
}

void MetalPlayView::setSubtitlesVisible(bool visible) {
    subtitles_.setVisible(visible);
    refreshSubtitles();
}

void MetalPlayView::setSubtitleBottomInset(int pixels) {
    if (subtitleTiming_.setBottomInset(int(std::lround(pixels * devicePixelRatioF()))))
        refreshSubtitles();
}

bool MetalPlayView::updateSubtitles(double seconds, std::pair<double, double> drawableSize) {
    const auto [fbWidth, fbHeight] = framebufferSize();
    const QRect pictureRect = PictureDrawer::shownRect(contentMode_, drawableSize, fbWidth,
                                                       fbHeight, boundsRotation_, !looksAround());
    return subtitleTiming_.update(seconds, pictureRect, QSize(fbWidth, fbHeight), drawableSize,
                                  subtitleDelay(), [this] { presenter_.waitForDrawing(); });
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
    QImage image = drawer_.drawStill(picture.get(), drawable, width, height, options_.get());
    doneCurrent();
    if (withSubtitles && !image.isNull() && subtitles_.isVisible())
        subtitleTiming_.drawOver(
            image, QSize(int(std::lround(drawable.first)), int(std::lround(drawable.second))),
            subtitleDelay());
    return image;
}

void MetalPlayView::refreshSubtitles() {
    if (!updateSubtitles(subtitleTiming_.seconds(), shown_.drawableSize)) return;
    // Playing, the next picture shown brings them; paused, the picture is shown again now.
    if (isPaused()) repaintPicture();
}

void MetalPlayView::setDrawableSize(std::pair<double, double> size) {
    if (size == shown_.drawableSize) return;
    shown_.drawableSize = size;
    redrawPicture();
}

void MetalPlayView::setContentMode(ContentMode mode) {
    if (mode == contentMode_) return;
    contentMode_ = mode;
    drawer_.setContentMode(mode);
    redrawPicture();
}

void MetalPlayView::setBoundsRotation(double degrees) {
    if (degrees == boundsRotation_) return;
    boundsRotation_ = degrees;
    drawer_.setBoundsRotation(degrees);
    redrawPicture();
}

void MetalPlayView::setPictureLayout(PictureLayout layout) {
    if (layout == pictureLayout_) return;
    pictureLayout_ = layout;
    drawer_.setPictureLayout(layout);
    redrawPicture();
}

void MetalPlayView::setSphereView(const SphereView& view) {
    sphereView_ = view;
    drawer_.setSphereView(view);
    if (!looksAround()) return;
    redrawPicture();
}

void MetalPlayView::displayModeChanged() {
    if (options_ && shown_.pixelBuffer)
        shown_.drawableSize =
            drawableSizeFor(*shown_.pixelBuffer, *options_, platform::mainScreenSize());
    redrawPicture();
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
    if (!sphereDrag_.press(*event, looksAround())) QOpenGLWidget::mousePressEvent(event);
}

void MetalPlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!sphereDrag_.move(*event, sphereView_, height(),
                          [this](const SphereView& view) { setSphereView(view); }))
        QOpenGLWidget::mouseMoveEvent(event);
}

void MetalPlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (!sphereDrag_.release(*event)) QOpenGLWidget::mouseReleaseEvent(event);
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
    ++counts_.framesShown;
    subtitleTiming_.setSeconds(picture.frame->seconds());
    const bool subtitlesChanged = updateSubtitles(subtitleTiming_.seconds(), shown_.drawableSize);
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
    const DrawnInto into =
        drawer_.drawAhead(ahead.picture, shown_.drawing.into, fbWidth, fbHeight, options_.get());
    if (into != DrawnInto::nothing) ahead.drawing = {into, 0, 0};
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
    if (drawer_.paint(shown_, defaultFramebufferObject(), fbWidth, fbHeight, options_.get()))
        ++counts_.framesDrawn;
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

void MetalPlayView::redrawPicture() {
    forgetDrawingsAhead();
    repaintPicture();
}

void MetalPlayView::repaintPicture() {
    if (isPresentingDirectly() && presentDirectly()) return;
    update();
}

bool MetalPlayView::presentDirectly() {
    if (!presenter_.presentShown(shown_, aheadIn(), options_.get())) return false;
    ++counts_.framesDrawn;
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

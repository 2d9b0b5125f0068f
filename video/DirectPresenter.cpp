#include "video/DirectPresenter.h"

#include <QGuiApplication>
#include <cmath>

#include "platform/gpu/GLFunctions.h"

namespace zv {

DirectPresenter::DirectPresenter(QOpenGLWidget& view, PictureDrawer& drawer, WidgetOverlay& overlay)
    : view_(view), drawer_(drawer), overlay_(overlay) {}

DirectPresenter::~DirectPresenter() { drop(); }

bool DirectPresenter::enabledByDefault() {
    if (qgetenv("ZV_DIRECT_PRESENT") == "0") return false;
    // Where X11 and Wayland part: the direct window is X11's alone. There the X server draws a
    // native child window straight into the window's area, and that skips Qt's composition. On
    // Wayland the pictures go through the widget and Qt composes the window; a child surface
    // for them there is not built. Everything drawn over the picture is drawn on both ways alike:
    // the subtitles by the same blend (OverlayBlender), the controls and badges as the widgets they
    // are.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void DirectPresenter::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Widgets anywhere in the window are watched: one that comes over the picture must take
    // the direct window away before it is painted there.
    overlay_.setWatching(enabled);
}

bool DirectPresenter::isPresenting() const {
    return container_ && surface_ && container_->isVisible() && surface_->isExposed() &&
           surface_->isUsable();
}

int64_t DirectPresenter::presents() const { return surface_ ? surface_->presents() : 0; }

std::pair<int, int> DirectPresenter::framebufferSize() const {
    const double ratio = view_.devicePixelRatioF();
    return {int(std::lround(view_.width() * ratio)), int(std::lround(view_.height() * ratio))};
}

bool DirectPresenter::choosePath() {
    bool wanted = enabled_ && view_.isVisible() && view_.parentWidget() && view_.isValid() &&
                  view_.context() && view_.width() > 0 && view_.height() > 0;
    std::vector<QWidget*> widgets;
    if (wanted) {
        widgets = overlay_.widgetsOver();
        wanted = WidgetOverlay::canCapture(widgets);
    }
    if (!wanted) {
        overlay_.clearWidgets();
        if (container_ && container_->isVisible()) {
            container_->hide();
            // The widget has not been painted while the window lay over it.
            view_.update();
        }
        return false;
    }
    if (!container_) {
        surface_ = new DirectSurface(view_.context());
        container_ = QWidget::createWindowContainer(surface_, view_.parentWidget());
        container_->setAttribute(Qt::WA_TransparentForMouseEvents);
        container_->setFocusPolicy(Qt::NoFocus);
        overlay_.setIgnored(container_);
        connect(surface_, &DirectSurface::needsPicture, this, &DirectPresenter::needsPicture);
    }
    if (!surface_->isUsable()) return false;
    if (container_->parentWidget() != view_.parentWidget())
        container_->setParent(view_.parentWidget());
    if (container_->geometry() != view_.geometry()) container_->setGeometry(view_.geometry());
    if (!container_->isVisible()) container_->show();
    return overlay_.setWidgets(widgets);
}

uint64_t DirectPresenter::drawIntoWindow(const BufferProtocol* pixelBuffer,
                                         std::pair<double, double> drawableSize,
                                         const OrvOptions* options, std::optional<double> swapAt) {
    return surface_->drawIntoBackBuffer(
        [&](uint32_t framebuffer, QSize size) {
            // The swap that shows it waits for whatever is left of the drawing; until then the
            // main thread is free.
            return drawer_.draw(framebuffer, pixelBuffer, drawableSize, size.width(), size.height(),
                                options, false);
        },
        overlays(), swapAt);
}

bool DirectPresenter::presentShown(ShownPicture& shown, DrawnInto aheadIn,
                                   const OrvOptions* options) {
    const auto [fbWidth, fbHeight] = framebufferSize();
    if (fbWidth <= 0 || fbHeight <= 0 || !view_.context() || !surface_) return false;
    bool presented = false;
    if (shown.drawing.into == DrawnInto::window) {
        // Drawn ahead into the window with the widgets over it as they were then: only the swap
        // is left. A widget change since comes with the next picture, or at the next refresh
        // when none is drawn ahead; drawing this one again for it would cost a full pass just
        // before its refresh. When the window lost the drawing (resized, something else
        // presented), it is drawn again below.
        presented = surface_->presentDrawn(shown.drawing.number);
        if (presented) overlay_.noteOnScreen(shown.drawing.overlayVersion);
        shown.drawing = {};
    }
    if (!presented && overlay_.isDirty()) overlay_.capture([this] { waitForDrawing(); });
    if (!presented && !shown.presented && shown.pixelBuffer) {
        // A new picture that was not drawn ahead (the first, one after a seek, one the decoder
        // gave late): also straight into the window, one pass.
        const uint64_t number =
            drawIntoWindow(shown.pixelBuffer.get(), shown.drawableSize, options);
        presented = number && surface_->presentDrawn(number);
        if (presented) overlay_.noteOnScreen(overlay_.version());
    }
    if (!presented) {
        // Shown again (an overlay change, an expose, a resize): copied from a framebuffer that
        // keeps the picture, so that further changes only copy. Without a picture the cleared
        // framebuffer is what the widget would show too.
        const platform::RenderTarget* kept =
            keptPicture(shown, aheadIn, fbWidth, fbHeight, options);
        presented = kept && surface_->present(kept->texture(), fbWidth, fbHeight, overlays());
        if (presented) overlay_.noteOnScreen(overlay_.version());
    }
    if (!presented) {
        if (!surface_->isUsable()) {
            setEnabled(false);
            if (container_) container_->hide();
            emit gaveUp();
        }
        return false;
    }
    shown.presented = true;
    return true;
}

const platform::RenderTarget* DirectPresenter::keptPicture(ShownPicture& shown, DrawnInto aheadIn,
                                                           int width, int height,
                                                           const OrvOptions* options) {
    if (const auto* kept = drawer_.framebufferAt(shown.drawing.into, width, height)) return kept;
    // Textures recycled here may still be read by the window's last drawing.
    waitForDrawing();
    view_.makeCurrent();
    if (!platform::currentGL()) {
        view_.doneCurrent();
        return nullptr;
    }
    // Not the framebuffer that the picture drawn ahead uses.
    const DrawnInto into = aheadIn == DrawnInto::firstFramebuffer ? DrawnInto::secondFramebuffer
                                                                  : DrawnInto::firstFramebuffer;
    auto* target = drawer_.framebuffer(into, width, height);
    if (target) {
        drawer_.draw(target->framebuffer(), shown.pixelBuffer.get(), shown.drawableSize, width,
                     height, options);
        shown.drawing = {into, 0, 0};
    }
    view_.doneCurrent();
    return target;
}

const DirectSurface::Overlay* DirectPresenter::overlays() {
    const DirectSurface::Overlay* widgets = overlay_.overlay();
    const DirectSurface::Overlay* subtitles = subtitles_ ? subtitles_->overlay() : nullptr;
    if (!subtitles) return widgets;
    if (!widgets) return subtitles;
    combined_ = *widgets;
    combined_.under = subtitles;
    return &combined_;
}

void DirectPresenter::cancelSwap() {
    if (surface_) surface_->cancelSwap();
}

bool DirectPresenter::hasSwapped(uint64_t drawing) const {
    return surface_ && surface_->hasSwapped(drawing);
}

void DirectPresenter::waitForDrawing() {
    if (surface_) surface_->waitForDrawing();
}

void DirectPresenter::drop() {
    // Deleting the container deletes the window and its context.
    delete container_.data();
    container_ = nullptr;
    surface_ = nullptr;
}

void DirectPresenter::hide() {
    if (container_) container_->hide();
}

}  // namespace zv

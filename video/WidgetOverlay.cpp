#include "video/WidgetOverlay.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dispatch/Clock.h"
#include "platform/gpu/GLFunctions.h"

namespace zv {

WidgetOverlay::WidgetOverlay(QOpenGLWidget& view) : view_(view) {}

WidgetOverlay::~WidgetOverlay() {
    setWatching(false);
    // A window that outlives the view repaints again.
    if (repaintsHeld_) askWindowToRepaint();
}

void WidgetOverlay::setWatching(bool watching) {
    if (watching == watching_ || !qApp) return;
    watching_ = watching;
    if (watching)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

std::vector<QWidget*> WidgetOverlay::widgetsOver() const {
    std::vector<QWidget*> widgets;
    for (QObject* child : view_.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && widget->isVisible()) widgets.push_back(widget);
    }
    const QWidget* top = view_.window();
    const QRect mine(view_.mapTo(top, QPoint(0, 0)), view_.size());
    // Up the parent chain: at each level, siblings later in the list are stacked above, and
    // above everything of the levels below.
    for (const QWidget* level = &view_; level && !level->isWindow();
         level = level->parentWidget()) {
        const QWidget* parent = level->parentWidget();
        if (!parent) break;
        bool above = false;
        for (QObject* child : parent->children()) {
            if (child == level) {
                above = true;
                continue;
            }
            auto* sibling = qobject_cast<QWidget*>(child);
            if (!above || !sibling || sibling == ignored_ || sibling->isWindow() ||
                !sibling->isVisible())
                continue;
            if (QRect(sibling->mapTo(top, QPoint(0, 0)), sibling->size()).intersects(mine))
                widgets.push_back(sibling);
        }
    }
    return widgets;
}

bool WidgetOverlay::canCapture(const std::vector<QWidget*>& widgets) {
    // Drawn by the widget painter, each widget can be drawn into an image; a native window or a
    // GL widget cannot.
    auto capturable = [](const QWidget* widget) {
        return !widget->internalWinId() && !widget->testAttribute(Qt::WA_NativeWindow) &&
               !widget->inherits("QOpenGLWidget") && !widget->inherits("QQuickWidget");
    };
    for (const QWidget* widget : widgets) {
        if (!capturable(widget)) return false;
        for (const QWidget* inner : widget->findChildren<QWidget*>())
            if (!inner->isWindow() && !capturable(inner)) return false;
    }
    return true;
}

bool WidgetOverlay::setWidgets(const std::vector<QWidget*>& widgets) {
    std::vector<QPointer<QWidget>> now(widgets.begin(), widgets.end());
    if (now == widgets_) return false;
    widgets_ = std::move(now);
    dirty_ = true;
    return true;
}

void WidgetOverlay::capture(const std::function<void()>& beforeUpload) {
    dirty_ = false;
    capturedAt_ = platform::mediaClockSeconds();
    const uint64_t previousVersion = version_;
    const std::vector<QRect> previousRects = std::move(overlay_.rects);
    ++version_;
    overlay_.rects.clear();
    const double ratio = view_.devicePixelRatioF();
    const int fbWidth = int(std::lround(view_.width() * ratio));
    const int fbHeight = int(std::lround(view_.height() * ratio));
    if (fbWidth <= 0 || fbHeight <= 0 || !view_.context()) return;
    const QWidget* top = view_.window();
    const QPoint origin = view_.mapTo(top, QPoint(0, 0));
    std::vector<std::pair<QWidget*, QPoint>> widgets;
    QRegion covered;
    for (const auto& widget : widgets_) {
        if (!widget || !widget->isVisible()) continue;
        const QPoint at = widget->mapTo(top, QPoint(0, 0)) - origin;
        const QRect area = QRect(at, widget->size()) & view_.rect();
        if (area.isEmpty()) continue;
        widgets.emplace_back(widget, at);
        covered += area;
    }
    if (widgets.empty()) return;
    if (image_.size() != QSize(fbWidth, fbHeight))
        image_ = QImage(fbWidth, fbHeight, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& area : covered) painter.fillRect(area, Qt::transparent);
    }
    // Drawing a widget sends it a paint event; that one is not a change.
    capturing_ = true;
    for (const auto& [widget, at] : widgets)
        widget->render(&image_, at, QRegion(), QWidget::DrawChildren);
    capturing_ = false;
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
    // Captured again as it was (while the window's repaints are held the widgets are captured on
    // a beat, changed or not): the texture holds it already and the screen needs nothing new.
    if (overlay_.texture && overlay_.texture == texture_.id() && overlay_.width == fbWidth &&
        overlay_.height == fbHeight && sameAsSent(previousRects)) {
        version_ = previousVersion;
        return;
    }
    sentBytes_.clear();
    for (const QRect& pixels : overlay_.rects)
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const uint8_t* row = image_.constScanLine(y) + 4 * pixels.x();
            sentBytes_.insert(sentBytes_.end(), row, row + 4 * pixels.width());
        }
    if (beforeUpload) beforeUpload();
    view_.makeCurrent();
    auto* gl = platform::currentGL();
    if (!gl) {
        view_.doneCurrent();
        overlay_.rects.clear();
        return;
    }
    texture_.ensure(*gl, QSize(fbWidth, fbHeight));
    overlay_.width = fbWidth;
    overlay_.height = fbHeight;
    // Only the rectangles are sent; rows are those of the image, top down.
    for (const QRect& pixels : overlay_.rects)
        texture_.send(*gl, pixels, image_.constScanLine(pixels.y()) + 4 * pixels.x(),
                      int(image_.bytesPerLine() / 4));
    // Leaving the context flushes the upload before the direct window's context reads it.
    view_.doneCurrent();
    overlay_.texture = texture_.id();
}

bool WidgetOverlay::sameAsSent(const std::vector<QRect>& previousRects) const {
    // Compared in place, so an unchanged overlay costs no copy.
    if (overlay_.rects != previousRects) return false;
    size_t at = 0;
    for (const QRect& pixels : overlay_.rects)
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const size_t bytes = size_t(4) * size_t(pixels.width());
            if (at + bytes > sentBytes_.size() ||
                std::memcmp(sentBytes_.data() + at, image_.constScanLine(y) + 4 * pixels.x(),
                            bytes) != 0)
                return false;
            at += bytes;
        }
    return at == sentBytes_.size();
}

void WidgetOverlay::dropTexture() {
    texture_.drop();
    overlay_ = {};
    ++version_;
    dirty_ = !widgets_.empty();
}

void WidgetOverlay::setRepaintsHeld(bool held) {
    if (held == repaintsHeld_) return;
    repaintsHeld_ = held;
    if (!held) askWindowToRepaint();
}

void WidgetOverlay::askWindowToRepaint() {
    // Its request was held back, and Qt asks for none while it thinks one is on its way: this
    // one is asked for here.
    if (QWidget* top = view_.window(); top && top != &view_)
        QCoreApplication::postEvent(top, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool WidgetOverlay::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::UpdateRequest && watched == view_.window() && watched != &view_) {
        if (holdWanted_) setRepaintsHeld(holdWanted_());
        if (repaintsHeld_) return true;
    }
    // Shown, hidden, moved, resized or restacked: any of them can put a widget over the picture
    // or take it away, also while paused, when no refresh looks.
    const bool placement = type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move ||
                           type == QEvent::Resize || type == QEvent::ZOrderChange;
    if (placement && watched->isWidgetType() && watched != ignored_) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() && widget->window() == view_.window()) emit placementChanged();
    }
    // A widget over the picture, or a part of one, painted: the overlay shows it again.
    if (type == QEvent::Paint && !capturing_ && !widgets_.empty() && watched != &view_ &&
        watched->isWidgetType()) {
        for (auto* widget = static_cast<QWidget*>(watched); widget && !widget->isWindow();
             widget = widget->parentWidget()) {
            if (std::find(widgets_.begin(), widgets_.end(), widget) == widgets_.end()) continue;
            dirty_ = true;
            emit widgetPainted();
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zv

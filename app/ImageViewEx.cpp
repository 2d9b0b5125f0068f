#include "app/ImageViewEx.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "app/ImagePyramid.h"

namespace zv {

ResampledPicture resample(std::shared_ptr<const ImagePyramid> picture, double w, double h) {
    return ResampledPicture{std::move(picture), QSizeF(w, h)};
}

QPointF placeInArea(QPointF origin, QSizeF size, QSizeF area, bool centreShorter) {
    auto place = [centreShorter](double at, double length, double room) {
        if (length <= room)
            return centreShorter ? (room - length) / 2 : std::clamp(at, 0.0, room - length);
        return std::clamp(at, room - length, 0.0);
    };
    return QPointF(place(origin.x(), size.width(), area.width()),
                   place(origin.y(), size.height(), area.height()));
}

ImageViewEx::ImageViewEx(QWidget* parent) : QWidget(parent) {}

void ImageViewEx::setFrame(const QRectF& frame) {
    frame_ = frame;
    setGeometry(QRect(QPoint(qRound(frame.x()), qRound(frame.y())),
                      QSize(qRound(frame.width()), qRound(frame.height()))));
}

void ImageViewEx::setFrameOrigin(QPointF origin) { setFrame(QRectF(origin, frame_.size())); }

void ImageViewEx::setImage(ResampledPicture image) {
    image_ = std::move(image);
    update();
}

void ImageViewEx::paintEvent(QPaintEvent* event) {
    if (!image_.picture) return;
    QPainter painter(this);
    // Only the part Qt asks for (what is exposed inside the window) is resampled.
    image_.picture->draw(painter, QRectF(QPointF(0, 0), image_.size), QRectF(event->rect()));
}

void ImageViewEx::mousePressEvent(QMouseEvent* event) {
    firstMouseDownPoint_ = event->position();
    event->accept();
}

void ImageViewEx::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // The point is in this view's coordinates, which move with it: moving by the difference
    // keeps the point where the drag started under the mouse, as far as the picture may go (whole
    // in its parent when smaller, covering it when larger).
    const QPointF p = event->position();
    QPointF origin = frame_.topLeft() + (p - firstMouseDownPoint_);
    if (const QWidget* area = parentWidget())
        origin = placeInArea(origin, frame_.size(), area->size(), false);
    setFrameOrigin(origin);
    event->accept();
}

void ImageViewEx::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }

void ImageViewEx::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    const QWidget* super = parentWidget();
    if (super && (width() > super->width() || height() > super->height()))
        setCursor(Qt::PointingHandCursor);
}

void ImageViewEx::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
}

}  // namespace zv

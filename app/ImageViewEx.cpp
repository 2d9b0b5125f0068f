#include "app/ImageViewEx.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTransform>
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

void ImageViewEx::setQuarterTurns(int turns) {
    quarterTurns_ = ((turns % 4) + 4) % 4;
    update();
}

void ImageViewEx::paintEvent(QPaintEvent* event) {
    if (!image_.picture) return;
    QPainter painter(this);
    const double w = image_.size.width();
    const double h = image_.size.height();
    // The picture as decoded is drawn into (0, 0, dw, dh) and turned onto the view: a quarter
    // turn maps whole pixels onto whole pixels, so 100 % stays sharp.
    const bool across = quarterTurns_ % 2 != 0;
    const QSizeF decoded = across ? QSizeF(h, w) : QSizeF(w, h);
    QTransform turn;
    switch (quarterTurns_) {
        case 1:
            turn.translate(w, 0).rotate(90);
            break;
        case 2:
            turn.translate(w, h).rotate(180);
            break;
        case 3:
            turn.translate(0, h).rotate(270);
            break;
        default:
            break;
    }
    painter.setTransform(turn);
    // Only the part Qt asks for (what is exposed inside the window) is resampled.
    image_.picture->draw(painter, QRectF(QPointF(0, 0), decoded),
                         turn.inverted().mapRect(QRectF(event->rect())));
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

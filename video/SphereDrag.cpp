/*
 * Turns a left-button drag into successive views: press stores the start point, move hands the
 * callback a turned copy of the view, and release clears the point so that later moves are
 * declined.
 */
#include "video/SphereDrag.h"

#include <QApplication>
#include <QMouseEvent>

namespace zv {

bool SphereDrag::press(QMouseEvent& event, bool looksAround) {
    if (!looksAround || event.button() != Qt::LeftButton) return false;
    from_ = event.position();
    dragging_ = false;
    event.accept();
    return true;
}

bool SphereDrag::move(QMouseEvent& event, const SphereView& view, int viewHeight,
                      const std::function<void(const SphereView&)>& turn) {
    if (!from_ || !(event.buttons() & Qt::LeftButton)) return false;
    const QPointF delta = event.position() - *from_;
    // A short move returns before from_ advances, so small steps add up to the drag distance;
    // after that each move turns by its own increment.
    if (!dragging_ && delta.manhattanLength() < QApplication::startDragDistance()) return true;
    dragging_ = true;
    from_ = event.position();
    SphereView turned = view;
    turned.drag(delta.x(), delta.y(), viewHeight);
    turn(turned);
    event.accept();
    return true;
}

bool SphereDrag::release(QMouseEvent& event) {
    if (!from_ || event.button() != Qt::LeftButton) return false;
    from_.reset();
    dragging_ = false;
    event.accept();
    return true;
}

}  // namespace zv

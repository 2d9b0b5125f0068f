/*
 * Implements a push button that paints itself from per-state images, titles and colours and
 * reports through stored actions. The setters fill the state maps, and refresh() copies the
 * entries of a new state into the shown image and title, which sizeHint() and paintEvent() read.
 * Title colours skip that step and are looked up while painting. Clicks and pointer crossings end
 * in sendActions(), which runs at most one action per event.
 */
#include "ui/UIButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/UIView.h"

namespace zv {

UIButton::UIButton(QWidget* parent) : UIButton(QRect(), parent) {}

UIButton::UIButton(const QRect& frame, QWidget* parent) : QPushButton(parent) {
    setGeometry(frame);
    setFlat(true);
    // Keys belong to the player view (space plays and pauses), never to a focused button.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QPushButton::clicked, this, [this] { pressed(); });
}

void UIButton::setImage(const UIImage& image, State state) {
    images_[state] = image;
    // Only a normal image on an enabled, unselected button shows at once. An image stored for
    // another state waits until refresh() is called for that state.
    if (state == State::normal() && isEnabled() && !isSelected_) {
        shownImage_ = image;
        update();
    }
}

void UIButton::setTitle(const QString& title, State state) {
    titles_[state] = title;
    if (state == State::normal() && isEnabled() && !isSelected_) {
        shownTitle_ = title;
        update();
    }
}

// No repaint is requested here; the colour is picked up the next time the button paints.
void UIButton::setTitleColor(const QColor& colour, State state) { titleColors_[state] = colour; }

void UIButton::setSelected(bool selected) {
    isSelected_ = selected;
    refresh(selected ? State::selected() : State::normal());
}

void UIButton::setUIEnabled(bool enabled) {
    setEnabled(enabled);
    // Reads the flag back instead of using the argument, because Qt keeps a widget disabled while
    // its parent is disabled.
    refresh(isEnabled() ? State::normal() : State::disabled());
}

void UIButton::refresh(State state) {
    bool changed = false;
    // With only a normal image stored, selecting the button finds no entry and keeps that image.
    // Images compare by name, so setting the same icon again causes no repaint.
    if (auto it = images_.find(state); it != images_.end() && !(it->second == shownImage_)) {
        shownImage_ = it->second;
        changed = true;
    }
    if (auto it = titles_.find(state); it != titles_.end() && it->second != shownTitle_) {
        shownTitle_ = it->second;
        changed = true;
    }
    if (changed) update();
}

void UIButton::setTintColor(std::optional<QColor> colour) {
    tintColor_ = colour;
    update();
}

void UIButton::addTarget(QObject* target, Action action, ControlEvent event) {
    targetActions_[event] = TargetAction{target, std::move(action)};
}

void UIButton::removeTarget(ControlEvent event) { targetActions_.erase(event); }

bool UIButton::hasTarget(ControlEvent event) const {
    return targetActions_.find(event) != targetActions_.end();
}

void UIButton::sendActions(ControlEvent event) {
    auto it = targetActions_.find(event);
    // The QPointer turns null when the target is destroyed, so a late event is dropped. A pair
    // stored with a null target never runs.
    if (it == targetActions_.end() || !it->second.target || !it->second.action) return;
    // A copy: the action may replace the pair or delete the button's owner's state.
    Action action = it->second.action;
    action(*this);
}

void UIButton::pressed() {
    sendActions(hasTarget(ControlEvent::event1) ? ControlEvent::event1 : ControlEvent::event4);
}

void UIButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    sendActions(ControlEvent::event6);
}

void UIButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    // Entering and leaving send the same event with the same argument, so the action must find out
    // by itself which of the two happened.
    sendActions(ControlEvent::event6);
}

QSize UIButton::sizeHint() const {
    QSize size = shownImage_.isNull() ? QSize(0, 0) : shownImage_.size().toSize();
    if (!shownTitle_.isEmpty()) {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, shownTitle_);
        // Widths add up and the larger height counts: a 24 x 24 image with a 30 x 16 title asks
        // for 54 x 24.
        size = QSize(size.width() + text.width(), std::max(size.height(), text.height()));
    }
    return size.expandedTo(QSize(20, 20));
}

void UIButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (auto background = uiview::backgroundColor(*this)) {
        const double radius = uiview::cornerRadius(*this);
        QPainterPath path;
        path.addRoundedRect(bounds, radius, radius);
        painter.fillPath(path, *background);
    }
    // The background is already painted and stays at full strength; the opacity set here dims the
    // image and the title. The disabled value comes last, so it wins over the pressed one.
    if (isDown()) painter.setOpacity(0.7);  // pressed feedback
    if (!isEnabled()) painter.setOpacity(0.4);
    if (!shownImage_.isNull()) {
        // The image keeps its own size, centred, scaled down when the button is smaller.
        QSizeF size = shownImage_.size();
        // The 1.0 keeps small icons from being enlarged: a 24 x 24 image in a 12 x 24 button gets
        // the scale 0.5 and is drawn 12 x 12.
        const double scale =
            std::min({1.0, bounds.width() / size.width(), bounds.height() / size.height()});
        size *= scale;
        const QRectF target(bounds.center().x() - size.width() / 2,
                            bounds.center().y() - size.height() / 2, size.width(), size.height());
        if (tintColor_ && *tintColor_ != Qt::white) {
            // Icons are white shapes: draw them as a mask in the tint colour.
            QImage mask(target.size().toSize() * devicePixelRatioF(),
                        QImage::Format_ARGB32_Premultiplied);
            // The mask has device pixels but is drawn in logical units: at a ratio of 2, a 20 x 20
            // target gets 40 x 40 pixels and stays sharp.
            mask.setDevicePixelRatio(devicePixelRatioF());
            mask.fill(Qt::transparent);
            {
                // The inner block ends this painter before the mask is drawn onto the button.
                QPainter maskPainter(&mask);
                shownImage_.draw(maskPainter, QRectF(QPointF(0, 0), target.size()));
                // SourceIn keeps the alpha of the icon already in the mask and takes the colour
                // from the fill, so soft edges survive the tint.
                maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                maskPainter.fillRect(QRectF(QPointF(0, 0), target.size()), *tintColor_);
            }
            painter.drawImage(target.topLeft(), mask);
        } else {
            shownImage_.draw(painter, target);
        }
    }
    if (!shownTitle_.isEmpty()) {
        // Disabled takes precedence over selected. A state without a colour of its own falls back
        // to white, not to the normal state's colour.
        const State state = !isEnabled()  ? State::disabled()
                            : isSelected_ ? State::selected()
                                          : State::normal();
        auto colour = titleColors_.find(state);
        painter.setPen(colour != titleColors_.end() ? colour->second : QColor(Qt::white));
        painter.drawText(bounds, Qt::AlignCenter, shownTitle_);
    }
}

}  // namespace zv

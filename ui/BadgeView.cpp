/*
 * Draws a short text centred on a translucent rounded box that widens to fit it, ignores the mouse
 * and starts hidden.
 */
#include "ui/BadgeView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/UIView.h"

namespace zv {

// The cast truncates 178.5, so alpha is 178 of 255.
QColor BadgeView::backgroundColour() { return QColor(0, 0, 0, int(0.7 * 255)); }

QColor BadgeView::textColour() { return QColor::fromRgbF(0.9098f, 0.9098f, 0.9098f, 1.0f); }

BadgeView::BadgeView(QWidget* parent) : QWidget(parent) {
    QFont small = font();
    small.setPixelSize(kFontPixels);
    setFont(small);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(kMinimumWidth, kHeight);
    uiview::setHidden(*this, true);
}

void BadgeView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // Measured in the font the constructor set; the inset counts once per side.
    const int width = fontMetrics().horizontalAdvance(text_) + 2 * kTextInset;
    resize(std::max(kMinimumWidth, width), kHeight);
    // A text of equal width leaves the size unchanged, so resize alone would not repaint.
    update();
}

void BadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, backgroundColour());
    painter.setPen(textColour());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace zv

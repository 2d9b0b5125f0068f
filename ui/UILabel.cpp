/*
 * Sets up a QLabel as passive white text that takes neither focus nor selection.
 */
#include "ui/UILabel.h"

namespace zv {

UILabel::UILabel(QWidget* parent) : UILabel(QRect(), parent) {}

UILabel::UILabel(const QRect& frame, QWidget* parent) : QLabel(parent) {
    setGeometry(frame);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setTextColor(Qt::white);
}

void UILabel::setTextColor(const QColor& colour) {
    // The palette is changed as a copy and set back as a whole, so the label's other colour roles
    // stay as they were.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    setPalette(p);
}

void UILabel::setTextIfChanged(const QString& value) {
    if (text() != value) setText(value);
}

}  // namespace zv

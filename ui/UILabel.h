#pragma once
// A plain text label: left aligned, white, no frame, not editable or selectable, transparent.
// Setting the text it already shows repaints nothing.
#include <QLabel>

namespace zv {

class UILabel : public QLabel {
    Q_OBJECT
  public:
    explicit UILabel(QWidget* parent = nullptr);
    UILabel(const QRect& frame, QWidget* parent);

    void setTextColor(const QColor& colour);
    // Sets the text only when it differs from what is shown.
    void setTextIfChanged(const QString& text);
};

}  // namespace zv

#pragma once
// The badge that previews a seek target while the user scrolls: a dark rounded box with an arrow
// image ("OrvPlayer_seek_to_image") and the target time. Backward seeks turn the arrow half a
// turn; repeated calls in the same direction leave it as it is. Hidden at first.
//
// Threads: main thread only.
#include <QWidget>

#include "ui/SeekViewProtocol.h"

namespace zv {

class UILabel;

class SeekView : public QWidget, public SeekViewProtocol {
    Q_OBJECT
  public:
    explicit SeekView(QWidget* parent = nullptr);
    SeekView(const QRect& frame, QWidget* parent);

    void setSeekText(const QString& text, bool isAdd) override;

    QWidget* seekToViewImage() const;
    UILabel* seekToLabel() const { return seekToLabel_; }
    // The arrow's turn in degrees: 0 forward, -180 back.
    double arrowRotationDegrees() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class ArrowView;
    void setUp();
    ArrowView* seekToViewImage_;
    UILabel* seekToLabel_;
};

}  // namespace zv

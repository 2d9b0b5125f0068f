#pragma once
// The picture window's image view: shows a resample of the picture that fills its frame, and
// follows the mouse when dragged, as far as placeInArea() lets it in its parent. Its frame is kept
// in fractions of a pixel, so repeated zoom steps around a centre do not drift; the widget geometry
// is the frame rounded. A picture turned by the user is drawn turned (every frame of an animation
// alike): the frame and the resample's size are the turned picture's, the pixels stay as decoded.
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>

namespace zv {

class ImagePyramid;

// A fresh resample of a picture at one size: drawn from the picture's pyramid when shown.
struct ResampledPicture {
    std::shared_ptr<const ImagePyramid> picture;
    QSizeF size;
};

// Resample(image, w, h): the picture redrawn at w x h.
ResampledPicture resample(std::shared_ptr<const ImagePyramid> picture, double w, double h);

// Where a picture of `size` may lie in an area of `area`, as near `origin` as it may: along each
// side it lies whole in the area when it is shorter (in the middle with `centreShorter`) and
// covers the area when it is longer, so no part of the area is left empty that the picture could
// fill, and the picture never leaves it.
QPointF placeInArea(QPointF origin, QSizeF size, QSizeF area, bool centreShorter);

class ImageViewEx : public QWidget {
    Q_OBJECT

  public:
    explicit ImageViewEx(QWidget* parent = nullptr);

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    void setFrameOrigin(QPointF origin);

    const ResampledPicture& image() const { return image_; }
    void setImage(ResampledPicture image);

    // Quarter turns clockwise the picture is drawn turned by (0 to 3).
    int quarterTurns() const { return quarterTurns_; }
    void setQuarterTurns(int turns);

    QPointF firstMouseDownPoint() const { return firstMouseDownPoint_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Left to the picture controller (fit and 100 % by turns).
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QRectF frame_;
    ResampledPicture image_;
    QPointF firstMouseDownPoint_;  // where the last drag started, in this view's coordinates
    int quarterTurns_ = 0;
};

}  // namespace zv

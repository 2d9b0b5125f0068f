#pragma once
// A view that paints a linear gradient: the colours spread evenly from the start point to the
// end point, both in unit coordinates of the view with the origin at its bottom-left corner
// (y up), so (0, 0) -> (0, 1) runs from the bottom edge to the top edge.
//
// Threads: main thread only.
#include <QColor>
#include <QPointF>
#include <QWidget>
#include <vector>

namespace zv {

class LayerContainerView : public QWidget {
    Q_OBJECT
  public:
    struct GradientLayer {
        std::vector<QColor> colors;
        QPointF startPoint{0.5, 0};
        QPointF endPoint{0.5, 1};
    };

    explicit LayerContainerView(QWidget* parent = nullptr);
    LayerContainerView(const QRect& frame, QWidget* parent);

    const GradientLayer& gradientLayer() const { return gradient_; }
    // Changes the gradient and repaints.
    void setGradientLayer(GradientLayer gradient);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    GradientLayer gradient_;
};

}  // namespace zv

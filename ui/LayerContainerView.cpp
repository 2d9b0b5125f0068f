/*
 * Keeps a gradient in unit coordinates and converts it to the widget's current size at each paint,
 * so a resize needs no stored state updated.
 */
#include "ui/LayerContainerView.h"

#include <QLinearGradient>
#include <QPainter>

namespace zv {

LayerContainerView::LayerContainerView(QWidget* parent) : LayerContainerView(QRect(), parent) {}

LayerContainerView::LayerContainerView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LayerContainerView::setGradientLayer(GradientLayer gradient) {
    gradient_ = std::move(gradient);
    update();
}

void LayerContainerView::paintEvent(QPaintEvent*) {
    if (gradient_.colors.empty()) return;
    QPainter painter(this);
    // Unit points with y up, into widget coordinates with y down.
    const auto toWidget = [this](QPointF unit) {
        // In a view 200 wide and 50 high, (0.5, 0) becomes (100, 50), the middle of the bottom
        // edge.
        return QPointF(unit.x() * width(), (1 - unit.y()) * height());
    };
    QLinearGradient linear(toWidget(gradient_.startPoint), toWidget(gradient_.endPoint));
    // Three colours get stops at 0, 0.5 and 1; a single one sits at 0, as n - 1 would divide by
    // zero.
    const size_t n = gradient_.colors.size();
    for (size_t i = 0; i < n; ++i)
        linear.setColorAt(n == 1 ? 0 : double(i) / double(n - 1), gradient_.colors[i]);
    painter.fillRect(rect(), linear);
}

}  // namespace zv

#pragma once
// An image of the interface, looked up by its resource name ("toolbar_ic_play", "loading", ...)
// among the SVG icons compiled into the program. SVG keeps them crisp at any scale; a name with
// no icon gives a null image, which draws nothing.
//
// Threads: main thread only (the renderers are shared per name).
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;
class QSvgRenderer;

namespace zv {

class UIImage {
  public:
    UIImage() = default;
    static UIImage named(const QString& name);

    bool isNull() const { return !renderer_; }
    const QString& name() const { return name_; }
    // The icon's own size in points.
    QSizeF size() const;
    // Draws the image scaled to `rect` (the aspect ratio is not kept).
    void draw(QPainter& painter, const QRectF& rect) const;

    friend bool operator==(const UIImage& a, const UIImage& b) { return a.name_ == b.name_; }

  private:
    QString name_;
    std::shared_ptr<QSvgRenderer> renderer_;
};

}  // namespace zv

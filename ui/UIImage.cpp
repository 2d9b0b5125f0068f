/*
 * Looks up SVG icons by name and draws them through renderers shared between all images of the
 * same name.
 */
#include "ui/UIImage.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace zv {

UIImage UIImage::named(const QString& name) {
    // One renderer per name for the life of the program: the icons are few and small.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    UIImage image;
    image.name_ = name;
    auto it = cache.find(name);
    if (it == cache.end()) {
        const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
        std::shared_ptr<QSvgRenderer> renderer;
        if (QFile::exists(path)) {
            renderer = std::make_shared<QSvgRenderer>(path);
            if (!renderer->isValid()) renderer.reset();
        }
        // Failed lookups are stored too, as a null renderer, so a missing or invalid icon is tried
        // only once. The image still keeps its name.
        it = cache.insert(name, renderer);
    }
    image.renderer_ = *it;
    return image;
}

// A null image returns an invalid size, with -1 for both sides, so check isNull() before
// calculating with it.
QSizeF UIImage::size() const { return renderer_ ? QSizeF(renderer_->defaultSize()) : QSizeF(); }

void UIImage::draw(QPainter& painter, const QRectF& rect) const {
    if (renderer_) renderer_->render(&painter, rect);
}

}  // namespace zv

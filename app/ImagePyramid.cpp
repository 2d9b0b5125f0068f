#include "app/ImagePyramid.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace zv {

QImage halveImage(const QImage& source) {
    const int w = std::max(1, source.width() / 2);
    const int h = std::max(1, source.height() / 2);
    QImage out(w, h, source.format());
    if (out.isNull()) return out;
    // A side of one pixel pairs its only row or column with itself.
    for (int y = 0; y < h; ++y) {
        const auto* row0 = reinterpret_cast<const std::uint32_t*>(
            source.constScanLine(std::min(2 * y, source.height() - 1)));
        const auto* row1 = reinterpret_cast<const std::uint32_t*>(
            source.constScanLine(std::min(2 * y + 1, source.height() - 1)));
        auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, source.width() - 1);
            const int x1 = std::min(2 * x + 1, source.width() - 1);
            const std::uint32_t a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
            // Two channels at a time, each in its own 16-bit lane: four 8-bit values cannot
            // overflow into the next lane.
            const std::uint32_t lo = (a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) +
                                     (d & 0x00ff00ffu) + 0x00020002u;
            const std::uint32_t hi = ((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) +
                                     ((c >> 8) & 0x00ff00ffu) + ((d >> 8) & 0x00ff00ffu) +
                                     0x00020002u;
            dst[x] = ((lo >> 2) & 0x00ff00ffu) | (((hi >> 2) & 0x00ff00ffu) << 8);
        }
    }
    return out;
}

std::shared_ptr<const ImagePyramid> ImagePyramid::make(QImage full) {
    if (full.isNull()) return nullptr;
    // Premultiplied ARGB keeps transparency and is what the painter draws fastest; averaging
    // premultiplied pixels is also the correct way to blend them.
    const QImage::Format format =
        full.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (full.format() != format) full.convertTo(format);
    if (full.isNull()) return nullptr;
    auto pyramid = std::make_shared<ImagePyramid>();
    pyramid->levels_.push_back(std::move(full));
    while (std::max(pyramid->levels_.back().width(), pyramid->levels_.back().height()) >
           kSmallestLevelSide) {
        QImage next = halveImage(pyramid->levels_.back());
        if (next.isNull()) break;  // out of memory for a copy: draw from the larger ones
        pyramid->levels_.push_back(std::move(next));
    }
    return pyramid;
}

int ImagePyramid::levelIndexFor(QSizeF target) const {
    int index = 0;
    for (int i = 1; i < levelCount(); ++i) {
        const QSize s = levels_[static_cast<std::size_t>(i)].size();
        if (s.width() < target.width() || s.height() < target.height()) break;
        index = i;
    }
    return index;
}

void ImagePyramid::draw(QPainter& painter, const QRectF& target, const QRectF& clip) const {
    if (target.isEmpty()) return;
    const QImage& source = level(levelIndexFor(target.size()));
    painter.save();
    if (!clip.isEmpty()) painter.setClipRect(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, source, QRectF(source.rect()));
    painter.restore();
}

QImage ImagePyramid::resampled(QSize size) const {
    QImage out(size, full().format());
    if (out.isNull()) return out;
    out.fill(Qt::transparent);
    QPainter painter(&out);
    draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}

}  // namespace zv

#include "app/ImagePyramid.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

#include "platform/dispatch/ThreadName.h"

namespace zv {

namespace {

// Halves of this many output pixels or more are shared with a second thread: building the
// copies of a large picture is a good part of the time to its first showing.
constexpr std::int64_t kSharedHalvingPixels = 1 << 20;

// 2 x 2 box average of four 32-bit pixels, two channels at a time, each in its own 16-bit lane:
// four 8-bit values cannot overflow into the next lane.
inline std::uint32_t average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    const std::uint32_t lo =
        (a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (d & 0x00ff00ffu) + 0x00020002u;
    const std::uint32_t hi = ((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) +
                             ((c >> 8) & 0x00ff00ffu) + ((d >> 8) & 0x00ff00ffu) + 0x00020002u;
    return ((lo >> 2) & 0x00ff00ffu) | (((hi >> 2) & 0x00ff00ffu) << 8);
}

// Output rows [first, last) of the halving.
void halveRows(const QImage& source, uchar* out, qsizetype outStride, int w, int first, int last) {
    const int sw = source.width();
    // Columns whose pair lies inside the row; a one-pixel-wide source pairs its column with itself.
    const int paired = std::min(w, sw / 2);
    for (int y = first; y < last; ++y) {
        const auto* row0 = reinterpret_cast<const std::uint32_t*>(
            source.constScanLine(std::min(2 * y, source.height() - 1)));
        const auto* row1 = reinterpret_cast<const std::uint32_t*>(
            source.constScanLine(std::min(2 * y + 1, source.height() - 1)));
        auto* dst = reinterpret_cast<std::uint32_t*>(out + y * outStride);
        for (int x = 0; x < paired; ++x)
            dst[x] = average4(row0[2 * x], row0[2 * x + 1], row1[2 * x], row1[2 * x + 1]);
        for (int x = paired; x < w; ++x) {
            const int x0 = std::min(2 * x, sw - 1);
            const int x1 = std::min(2 * x + 1, sw - 1);
            dst[x] = average4(row0[x0], row0[x1], row1[x0], row1[x1]);
        }
    }
}

}  // namespace

QImage halveImage(const QImage& source) {
    const int w = std::max(1, source.width() / 2);
    const int h = std::max(1, source.height() / 2);
    QImage out(w, h, source.format());
    if (out.isNull()) return out;
    uchar* bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    if (std::int64_t(w) * h < kSharedHalvingPixels) {
        halveRows(source, bits, stride, w, 0, h);
        return out;
    }
    std::thread helper([&] {
        platform::setCurrentThreadName("PicturePyramid");
        halveRows(source, bits, stride, w, h / 2, h);
    });
    halveRows(source, bits, stride, w, 0, h / 2);
    helper.join();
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
    // Sizes on the device: a screen with two device pixels per point shows twice as many.
    const double pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double scale = target.width() * pixelRatio / full().width();
    painter.save();
    if (!clip.isEmpty()) painter.setClipRect(clip, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale <= kSmoothUpToScale);
    if (scale < 1 || clip.isEmpty()) {
        const QImage& source = level(levelIndexFor(target.size() * pixelRatio));
        painter.drawImage(target, source, QRectF(source.rect()));
        painter.restore();
        return;
    }
    // Enlarged: the picture pixels under the clip, with one pixel more on each side for the
    // smooth filter, so that a deep zoom costs the window's pixels, not the enlarged picture's.
    const QImage& source = full();
    const QRectF visible = clip.intersected(target);
    if (!visible.isEmpty()) {
        const double sx = source.width() / target.width();
        const double sy = source.height() / target.height();
        const int x0 = std::max(0, int(std::floor((visible.left() - target.left()) * sx)) - 1);
        const int y0 = std::max(0, int(std::floor((visible.top() - target.top()) * sy)) - 1);
        const int x1 =
            std::min(source.width(), int(std::ceil((visible.right() - target.left()) * sx)) + 1);
        const int y1 =
            std::min(source.height(), int(std::ceil((visible.bottom() - target.top()) * sy)) + 1);
        const QRectF from(x0, y0, x1 - x0, y1 - y0);
        const QRectF to(target.left() + x0 / sx, target.top() + y0 / sy, (x1 - x0) / sx,
                        (y1 - y0) / sy);
        painter.drawImage(to, source, from);
    }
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

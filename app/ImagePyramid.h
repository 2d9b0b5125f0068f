#pragma once
// A picture decoded once at full resolution, with copies of half, quarter, ... its size made
// from it by 2 x 2 box averaging. A resample to any size draws from the smallest copy that is
// still at least that size, so each output pixel blends between one and two source pixels per
// side: sharp like a resample from the full picture, at the cost of the shown pixels only.
//
// Immutable after make(); shared by the picture controller, its image view and the picture save.
// make() runs on the caller's thread (any thread) and, for a large picture, halves it with one
// short-lived helper thread ("PicturePyramid") taking the lower rows.
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

class QPainter;

namespace zv {

class ImagePyramid {
  public:
    // Copies stop halving once their longer side is this small; below it resampling from the
    // last copy costs next to nothing.
    static constexpr int kSmallestLevelSide = 256;
    // Enlargements up to this many screen pixels per picture pixel are drawn smooth; beyond it
    // each picture pixel is a sharp square, which is what one zooms that far in to see.
    static constexpr double kSmoothUpToScale = 4.0;

    // Builds the copies of `full` (converted to 32-bit RGB first). Null for a null image.
    static std::shared_ptr<const ImagePyramid> make(QImage full);

    QSize size() const { return levels_.front().size(); }
    // The picture at full resolution.
    const QImage& full() const { return levels_.front(); }
    int levelCount() const { return static_cast<int>(levels_.size()); }
    // What the picture and its copies take.
    qint64 bytes() const {
        qint64 n = 0;
        for (const QImage& level : levels_) n += level.sizeInBytes();
        return n;
    }
    const QImage& level(int index) const { return levels_[static_cast<std::size_t>(index)]; }
    // The index of the smallest copy at least `target` in both sides (0 when none is smaller).
    int levelIndexFor(QSizeF target) const;

    // Draws the picture resampled to `target` (in the painter's coordinates), limited to
    // `clip` when it is not empty. Smaller than the picture: from the nearest larger copy,
    // smooth. At its size or larger: from the picture itself, only the pixels under `clip`; at
    // exactly its size on whole pixels a plain copy, and above kSmoothUpToScale sharp.
    void draw(QPainter& painter, const QRectF& target, const QRectF& clip = {}) const;

    // A fresh resample of the whole picture at w x h, as its own image.
    QImage resampled(QSize size) const;

  private:
    std::vector<QImage> levels_;  // [0] full size, then each half the previous one
};

// 2 x 2 box average of a 32-bit image (odd last row/column dropped); exposed for tests.
QImage halveImage(const QImage& source);

}  // namespace zv

/*
 * Shows a horizontal row of thumbnails, one per file of a list, and reports clicks on them through
 * a callback. The state everything turns on is first_ and current_: they give the window of files
 * that tileRect(), request(), paintEvent() and the mouse handler agree on. Whatever moves first_
 * calls request() afterwards, which hands the worker a fresh order. Results come back in
 * received(), which stores them by path and repaints one tile. Painting only reads what is held,
 * so it neither decodes nor waits.
 */
#include "app/PictureStrip.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>

#include "app/ContentKind.h"

namespace zv {

namespace {

// The strip's ground, dark and half see-through over the picture, and an empty tile's.
const QColor kGround(0, 0, 0, 170);
const QColor kEmptyTile(255, 255, 255, 40);
const QColor kMarkOnTile(255, 255, 255, 150);

}  // namespace

// Amber: seen on dark and light pictures alike.
const QColor PictureStrip::kMarkColour(255, 190, 0);

PictureStrip::PictureStrip(QWidget* parent, std::function<void(const QString&)> open,
                           PictureThumbnails::Decode decode)
    : QWidget(parent),
      open_(std::move(open)),
      maker_(std::make_unique<PictureThumbnails>(
          this, [this](const PictureThumbnails::Thumbnail& t) { received(t); },
          std::move(decode))) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

PictureStrip::~PictureStrip() {
    // The worker first: it delivers into the fields below.
    maker_.reset();
}

void PictureStrip::setFiles(const QStringList& files, const QString& current) {
    // Thumbnails and failures are held by path and outlive a change of list, so files that are in
    // both lists need no second request.
    if (files != files_) {
        files_ = files;
        asked_.clear();
    }
    // A file that is not in the list gives -1: no tile is framed, current() is empty and the row
    // starts at the first file. centre() has to come before request(), which reads first_.
    current_ = files_.indexOf(current);
    centre();
    request();
    update();
}

QString PictureStrip::current() const { return current_ >= 0 ? files_[current_] : QString(); }

int PictureStrip::visibleCount() const {
    // One gap is added because the last tile has none after it. At a width of 800: (800 - 16 + 6)
    // / 102 gives 7 tiles, which take 708 pixels. At least 1 keeps a very narrow strip usable.
    return std::max(1, (width() - 2 * kPadding + kGap) / (kTileSide + kGap));
}

void PictureStrip::centre() {
    const int count = visibleCount();
    const int last = std::max(0, int(files_.size()) - count);
    // With 20 files and 7 tiles, file 10 gives first_ = 7 and so sits in the middle; file 19 would
    // give 16 and is held at 13, so the row ends full.
    first_ = std::clamp(std::max(current_, 0) - count / 2, 0, last);
}

QRect PictureStrip::tileRect(int index) const {
    const int column = index - first_;
    if (index < 0 || index >= files_.size() || column < 0 || column >= visibleCount()) return {};
    // The tiles as a row in the middle.
    const int shown = std::min(visibleCount(), int(files_.size()) - first_);
    const int rowWidth = shown * kTileSide + (shown - 1) * kGap;
    const int left = std::max(kPadding, (width() - rowWidth) / 2);
    return QRect(left + column * (kTileSide + kGap), kPadding, kTileSide, kTileSide);
}

bool PictureStrip::settled() const {
    const int end = std::min(int(files_.size()), first_ + visibleCount());
    for (int i = first_; i < end; ++i)
        if (asked_.contains(files_[i])) return false;
    // An empty asked_ is not enough: the worker may still be busy with a file from an earlier
    // request that has since left the row.
    return maker_->idle();
}

void PictureStrip::request() {
    const int end = std::min(int(files_.size()), first_ + visibleCount());
    // The file shown first, then its neighbours outwards.
    QStringList order;
    if (end > first_) {
        // The wheel can move the file shown out of the row, and current_ may be -1; the nearest
        // visible tile then takes its place.
        const int middle = std::clamp(current_, first_, end - 1);
        order << files_[middle];
        // Goes on until both sides have run out. For tiles 7 to 13 around 10 the order is 10, 11,
        // 9, 12, 8, 13, 7.
        for (int d = 1; middle + d < end || middle - d >= first_; ++d) {
            if (middle + d < end) order << files_[middle + d];
            if (middle - d >= first_) order << files_[middle - d];
        }
    }
    QStringList wanted;
    for (const QString& path : order) {
        // A file changed since its thumbnail came (turned and kept, say) gets a new one.
        if (thumbnails_.contains(path) || failed_.contains(path)) {
            const QImage& held = thumbnails_.value(path);
            const QString mtime = held.text(QStringLiteral("Thumb::MTime"));
            const qint64 now = QFileInfo(path).lastModified().toSecsSinceEpoch();
            // A null image, or one without a time, has nothing to compare and is kept as it is.
            if (held.isNull() || mtime.isEmpty() || mtime.toLongLong() == now) continue;
            thumbnails_.remove(path);
        }
        wanted << path;
    }
    // Replaced, not added to, since want() also drops whatever was still waiting from before.
    asked_ = QSet<QString>(wanted.begin(), wanted.end());
    // Asked for in device pixels: 96 at a ratio of 1 fits the cache's normal size, 192 at a ratio
    // of 2 needs the large one.
    maker_->want(wanted, qRound(kTileSide * devicePixelRatioF()));
}

void PictureStrip::received(const PictureThumbnails::Thumbnail& thumbnail) {
    asked_.remove(thumbnail.path);
    if (thumbnail.failed)
        failed_.insert(thumbnail.path);
    else
        failed_.remove(thumbnail.path);
    // Held even when null (a film with none): asked for once.
    thumbnails_.insert(thumbnail.path, thumbnail.image);
    // A result may arrive after its file has left the list or the row; tileRect() is then empty
    // and nothing is repainted.
    const QRect tile = tileRect(files_.indexOf(thumbnail.path));
    if (!tile.isEmpty()) update(tile.adjusted(-kMarkWidth, -kMarkWidth, kMarkWidth, kMarkWidth));
}

void PictureStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kGround);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const int end = std::min(int(files_.size()), first_ + visibleCount());
    for (int i = first_; i < end; ++i) {
        const QRect tile = tileRect(i);
        const QString& path = files_[i];
        const QImage image = thumbnails_.value(path);
        if (!image.isNull()) {
            // Scales up as well as down: 256 x 128 becomes 96 x 48.
            const QSize fitted = image.size().scaled(tile.size(), Qt::KeepAspectRatio);
            const QRect target(tile.center() - QPoint(fitted.width() / 2, fitted.height() / 2),
                               fitted);
            painter.drawImage(target, image);
        } else {
            painter.fillRect(tile, kEmptyTile);
            const QRectF inner = QRectF(tile).adjusted(tile.width() * 0.3, tile.height() * 0.3,
                                                       -tile.width() * 0.3, -tile.height() * 0.3);
            if (failed_.contains(path)) {
                // A file that does not decode: crossed out.
                painter.setPen(QPen(kMarkOnTile, 3));
                painter.drawLine(inner.topLeft(), inner.bottomRight());
                painter.drawLine(inner.topRight(), inner.bottomLeft());
            } else if (thumbnails_.contains(path) &&
                       contentKindByName(path) != ContentKind::picture) {
                // A film with no thumbnail of its own: a play mark.
                QPainterPath play;
                play.moveTo(inner.topLeft());
                play.lineTo(inner.right(), inner.center().y());
                play.lineTo(inner.bottomLeft());
                play.closeSubpath();
                painter.fillPath(play, kMarkOnTile);
            }
        }
        if (i == current_) {
            painter.setPen(
                QPen(kMarkColour, kMarkWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            painter.setRenderHint(QPainter::Antialiasing, false);
            const int half = kMarkWidth / 2;
            painter.drawRect(tile.adjusted(-half - 1, -half - 1, half + 1, half + 1));
            painter.setRenderHint(QPainter::Antialiasing);
        }
    }
}

void PictureStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const int end = std::min(int(files_.size()), first_ + visibleCount());
    for (int i = first_; i < end; ++i) {
        if (!tileRect(i).contains(event->position().toPoint())) continue;
        if (i != current_ && open_) open_(files_[i]);
        return;
    }
}

void PictureStrip::wheelEvent(QWheelEvent* event) {
    const int delta =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    event->accept();
    if (delta == 0) return;
    const int last = std::max(0, int(files_.size()) - visibleCount());
    // One file per event, however large the delta. current_ stays, so the next setFiles() or
    // resize brings the row back to the file shown.
    const int moved = std::clamp(first_ + (delta > 0 ? -1 : 1), 0, last);
    if (moved == first_) return;
    first_ = moved;
    request();
    update();
}

void PictureStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    centre();
    request();
}

}  // namespace zv

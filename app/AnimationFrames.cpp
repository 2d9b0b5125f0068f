/*
 * Chooses a decoder by content: bytes with a PNG animation control chunk go to the APNG reader,
 * others to a QImageReader over an in-memory buffer if Qt finds at least two images. Callers pull
 * frames with next() until none comes, then rewind() for another play.
 */
#include "app/AnimationFrames.h"

#include <QBuffer>
#include <QImageReader>

namespace zv {

namespace {

// GIF and WebP through Qt's readers, which compose each frame onto the canvas themselves.
class ReaderFrames : public AnimationFrames {
  public:
    ReaderFrames(QByteArray bytes, int limitMiB) : bytes_(std::move(bytes)), limitMiB_(limitMiB) {
        rewind();
        // Qt counts the plays after the first (-1 for ever).
        const int loops = reader_->loopCount();
        // A loop count of 2 gives 3 plays, 0 gives 1, and -1 gives 0, meaning for ever.
        plays_ = loops < 0 ? 0 : loops + 1;
    }

    std::optional<Frame> next() override {
        if (!reader_) return std::nullopt;
        QImage image = reader_->read();
        if (image.isNull()) return std::nullopt;
        return Frame{std::move(image), reader_->nextImageDelay()};
    }

    bool rewind() override {
        // The reader goes before the buffer it points into; if opening fails it stays null and
        // next() gives nothing.
        reader_.reset();
        buffer_ = std::make_unique<QBuffer>();
        buffer_->setData(bytes_);  // shares the bytes, no copy
        if (!buffer_->open(QIODevice::ReadOnly)) return false;
        reader_ = std::make_unique<QImageReader>(buffer_.get());
        reader_->setAutoTransform(true);
        reader_->setAllocationLimit(limitMiB_);
        return true;
    }

    int plays() const override { return plays_; }
    qint64 heldBytes() const override { return bytes_.size(); }

  private:
    QByteArray bytes_;
    int limitMiB_;
    int plays_ = 0;
    std::unique_ptr<QBuffer> buffer_;
    // Declared after buffer_, so destroyed before it.
    std::unique_ptr<QImageReader> reader_;  // reads from buffer_
};

}  // namespace

std::unique_ptr<AnimationFrames> AnimationFrames::open(const QByteArray& bytes, int limitMiB) {
    // An APNG that fails to open ends here as null, without a try through Qt.
    if (isAnimatedPng(bytes)) return openApngFrames(bytes, limitMiB);
    QByteArray shared = bytes;
    QBuffer buffer(&shared);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader probe(&buffer);
    if (!probe.supportsAnimation() || probe.imageCount() < 2) return nullptr;
    return std::make_unique<ReaderFrames>(bytes, limitMiB);
}

}  // namespace zv

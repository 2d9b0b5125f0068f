/*
 * Ties a subtitle feed to the view's overlay and notices when the feed has moved on. update()
 * records the feed's version before the overlay renders, and while paused a timer compares that
 * record with the feed's current version and calls feedChanged when they differ. drawOver() takes
 * a separate path through a renderer of its own, at the time last given to setSeconds(), which
 * update() does not store.
 */
#include "video/SubtitleTiming.h"

#include <QPainter>
#include <cmath>

#include "video/SubtitleRenderer.h"

namespace zv {

namespace {
// While paused, new subtitles are looked for this often.
constexpr int kPausedSubtitleCheckMs = 100;
}  // namespace

SubtitleTiming::SubtitleTiming(SubtitleOverlay& overlay, std::function<void()> feedChanged)
    : overlay_(overlay) {
    pausedTimer_.setInterval(kPausedSubtitleCheckMs);
    // The timer is a member, so the connection ends with the object the lambda captures.
    QObject::connect(&pausedTimer_, &QTimer::timeout, [this, feedChanged = std::move(feedChanged)] {
        if (feed_ && feed_->version() != feedVersion_) feedChanged();
    });
}

void SubtitleTiming::setFeed(std::shared_ptr<SubtitleFeed> feed, bool paused) {
    feed_ = feed;
    // Zero makes a feed whose version is already past it count as unrendered at the next paused
    // check.
    feedVersion_ = 0;
    overlay_.setFeed(std::move(feed));
    if (paused && feed_) pausedTimer_.start();
}

bool SubtitleTiming::setBottomInset(int devicePixels) {
    if (devicePixels == overlay_.bottomInset()) return false;
    overlay_.setBottomInset(devicePixels);
    return true;
}

bool SubtitleTiming::update(double seconds, QRect pictureRect, QSize viewPixels,
                            std::pair<double, double> drawableSize, double delay,
                            const std::function<void()>& beforeUpload) {
    // Read before rendering, so a version bump during the render still differs at the next paused
    // check.
    if (feed_) feedVersion_ = feed_->version();
    return overlay_.update(seconds, delay, pictureRect, viewPixels,
                           QSize(int(drawableSize.first), int(drawableSize.second)), beforeUpload);
}

// Divides by a non-zero ratio and truncates toward zero: at ratio 2, x 101 becomes 50.
std::vector<QRect> SubtitleTiming::rects(double ratio) const {
    std::vector<QRect> rects;
    if (const auto* o = overlay_.overlay())
        for (const QRect& r : o->rects)
            rects.emplace_back(int(r.x() / ratio), int(r.y() / ratio), int(r.width() / ratio),
                               int(r.height() / ratio));
    return rects;
}

void SubtitleTiming::setPaused(bool paused) {
    if (paused && feed_)
        pausedTimer_.start();
    else
        pausedTimer_.stop();
}

void SubtitleTiming::drawOver(QImage& image, QSize pictureSize, double delay) const {
    if (!feed_) return;
    // A renderer of its own, given every event the feed holds: the one of the view is at the
    // view's size, and its texture holds only the part on screen.
    SubtitleRenderer renderer;
    SubtitleFeed::Cursor cursor;
    SubtitleFeed::Update update;
    if (!feed_->take(cursor, update)) return;
    renderer.apply(update);
    if (!renderer.isActive()) return;
    // A picture at 10 s with a delay of 0.5 shows what is due at 9500 ms.
    const auto ms = int64_t(std::llround((seconds_ - delay) * 1000));
    SubtitleRenderer::Image rendered;
    renderer.render(ms, image.width(), image.height(), pictureSize.width(), pictureSize.height(),
                    rendered);
    if (rendered.box.empty() || rendered.width != image.width() ||
        rendered.height != image.height())
        return;
    // Premultiplied BGRA words are what Qt's premultiplied ARGB32 holds.
    const QImage overlay(reinterpret_cast<const uchar*>(rendered.pixels.data()), rendered.width,
                         rendered.height, rendered.width * 4, QImage::Format_ARGB32_Premultiplied);
    // The QImage borrows the pixels without copying, so `rendered` must outlive the drawing.
    QPainter painter(&image);
    painter.drawImage(0, 0, overlay);
}

}  // namespace zv

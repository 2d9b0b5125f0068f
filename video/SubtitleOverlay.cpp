#include "video/SubtitleOverlay.h"

#include <cmath>

#include "platform/gpu/GLFunctions.h"

namespace zv {

void SubtitleOverlay::setFeed(std::shared_ptr<SubtitleFeed> feed) {
    // Setting the same feed again keeps the cursor and what is shown.
    if (feed == feed_) return;
    feed_ = std::move(feed);
    cursor_ = {};
    // A new source starts with nothing shown.
    renderer_.apply(SubtitleFeed::Update{true, false, {}, {}, 0, 0, {}});
}

bool SubtitleOverlay::update(double seconds, double delaySeconds, QRect pictureRect,
                             QSize viewPixels, QSize pictureSize,
                             const std::function<void()>& beforeUpload) {
    if (feed_) {
        SubtitleFeed::Update update;
        if (feed_->take(cursor_, update)) renderer_.apply(update);
    }
    // The subtitles stay inside the view even where the picture is cut off (filling it).
    const QRect shownRect = pictureRect & QRect(QPoint(0, 0), viewPixels);
    const bool wanted = visible_ && renderer_.isActive() && !shownRect.isEmpty();
    if (!wanted) {
        if (overlay_.rects.empty()) return false;
        overlay_.rects.clear();
        placedAt_ = {};
        ++version_;
        return true;
    }
    const auto ms = int64_t(std::llround((seconds - delaySeconds) * 1000));
    const bool changed = renderer_.render(ms, shownRect.width(), shownRect.height(),
                                          pictureSize.width(), pictureSize.height(), image_);
    // Lifted by as much as the controls cover of the shown picture's bottom.
    const int covered = bottomInset_ - (viewPixels.height() - (shownRect.y() + shownRect.height()));
    const int lift = std::clamp(covered, 0, std::max(0, shownRect.y() + image_.box.y));
    QRect placed;
    if (!image_.box.empty())
        placed = QRect(shownRect.x() + image_.box.x, shownRect.y() + image_.box.y - lift,
                       image_.box.width, image_.box.height) &
                 QRect(QPoint(0, 0), viewPixels);
    const bool sized =
        overlay_.width == viewPixels.width() && overlay_.height == viewPixels.height();
    if (!changed && placed == placedAt_ && sized) return false;
    placedAt_ = placed;
    ++version_;
    if (placed.isEmpty()) {
        overlay_.rects.clear();
        return true;
    }
    // Before the view has its context there is nowhere to upload to: the next update tries again.
    if (!view_.context()) {
        overlay_.rects.clear();
        placedAt_ = {};
        return true;
    }
    if (beforeUpload) beforeUpload();
    view_.makeCurrent();
    auto* gl = platform::currentGL();
    if (!gl) {
        view_.doneCurrent();
        overlay_.rects.clear();
        placedAt_ = {};
        return true;
    }
    if (texture_.ensure(*gl, viewPixels)) {
        overlay_.texture = texture_.id();
        overlay_.width = viewPixels.width();
        overlay_.height = viewPixels.height();
    }
    // The image's pixel that lands on the placed rectangle's top-left corner.
    const int srcX = placed.x() - shownRect.x();
    const int srcY = placed.y() - shownRect.y() + lift;
    texture_.send(*gl, placed, image_.pixels.data() + ptrdiff_t(srcY) * image_.width + srcX,
                  image_.width);
    view_.doneCurrent();
    overlay_.rects = {placed};
    return true;
}

void SubtitleOverlay::dropTexture() {
    texture_.drop();
    overlay_ = {};
    placedAt_ = {};
}

}  // namespace zv

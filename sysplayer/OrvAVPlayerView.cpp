#include "sysplayer/OrvAVPlayerView.h"

namespace zv {

OrvAVPlayerView::OrvAVPlayerView(std::shared_ptr<OrvOptions> options, QWidget* parent)
    : MetalPlayView(std::move(options), parent), player_(PlaybinPlayer::make()) {
    setRenderSource(player_);
    // Subtitles are drawn over the picture as our engine's are; the feed lives as long as the
    // playbin, one track after another.
    setSubtitleFeed(player_->subtitles().feed());
    MetalPlayView::setContentMode(ContentMode(int(gravity_)));
}

OrvAVPlayerView::~OrvAVPlayerView() {
    setRenderSource({});
    setPaused(true);
}

std::optional<OrvAVPlayerView::VideoGravity> OrvAVPlayerView::gravityFor(ContentMode mode) {
    switch (mode) {
        case ContentMode::scaleToFill:
            return VideoGravity::resize;
        case ContentMode::scaleAspectFit:
        case ContentMode::center:
            return VideoGravity::resizeAspect;
        case ContentMode::scaleAspectFill:
            return VideoGravity::resizeAspectFill;
        default:
            return std::nullopt;
    }
}

// The cast relies on both enums numbering their shared layouts alike; after a request for center
// it yields the aspect-fit mode.
ContentMode OrvAVPlayerView::playerContentMode() const { return ContentMode(int(gravity_)); }

void OrvAVPlayerView::setPlayerContentMode(ContentMode mode) {
    const auto gravity = gravityFor(mode);
    // A mode without a gravity leaves the stored value and the base view's layout as they were.
    if (!gravity) return;
    gravity_ = *gravity;
    // The view's own modes 0, 1 and 2 are exactly these layouts.
    MetalPlayView::setContentMode(ContentMode(int(gravity_)));
}

void OrvAVPlayerView::detachPlayer() {
    // The render source stays set, so attachPlayer() only has to clear this flag.
    if (player_) player_->setDetached(true);
}

void OrvAVPlayerView::attachPlayer() {
    if (player_) player_->setDetached(false);
}

}  // namespace zv

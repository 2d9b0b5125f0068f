#pragma once
// The subtitles over the picture: rendered (SubtitleRenderer) for the time of the picture being
// shown, in the picture's shown rectangle (so they scale with the picture in every content mode),
// lifted above the controls while those cover the bottom of the picture, and uploaded into a
// texture of the view's pixel size. Both ways to the screen blend that texture over the picture
// (OverlayBlender): the direct window under the widget overlay, the view's own painting before Qt
// composes the widgets over it. Only the part with subtitles in it is uploaded, and only when the
// events on screen or the size changed.
//
// Threads: the main thread only. The texture belongs to the view's context; update() makes that
// current and leaves it, so the upload is flushed before the direct window's context reads it.
// Not from inside the view's painting, which has the context current already.
#include <QOpenGLWidget>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/model/SubtitleFeed.h"
#include "video/DirectSurface.h"
#include "video/OverlayTexture.h"
#include "video/SubtitleRenderer.h"

namespace zv {

class SubtitleOverlay {
  public:
    // `view`: the video view; it outlives this.
    explicit SubtitleOverlay(QOpenGLWidget& view) : view_(view) {}

    // Where the subtitles come from (the player's media source); null: none.
    void setFeed(std::shared_ptr<SubtitleFeed> feed);
    // Shown or hidden by the user; hidden keeps the track.
    void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    // How far up from the view's bottom the controls reach (device pixels); 0 when hidden.
    void setBottomInset(int pixels) { bottomInset_ = pixels; }
    int bottomInset() const { return bottomInset_; }

    // Brings the subtitles to what is due at `seconds` (picture time; the delay is applied
    // here) for a view of `viewPixels` with the picture shown in `pictureRect` (device pixels,
    // top-left origin) and of `pictureSize`. `beforeUpload` runs before the texture is written
    // (the direct window's last drawing may still blend it). True when what the overlay shows
    // changed.
    bool update(double seconds, double delaySeconds, QRect pictureRect, QSize viewPixels,
                QSize pictureSize, const std::function<void()>& beforeUpload);
    // The overlay as last updated; null when no subtitle is on it.
    const DirectSurface::Overlay* overlay() const {
        return overlay_.rects.empty() ? nullptr : &overlay_;
    }
    // Counts the updates that changed what is shown.
    uint64_t version() const { return version_; }
    // Drops the texture; the view's context is current, or gone.
    void dropTexture();

  private:
    QOpenGLWidget& view_;
    std::shared_ptr<SubtitleFeed> feed_;
    SubtitleFeed::Cursor cursor_;
    SubtitleRenderer renderer_;
    SubtitleRenderer::Image image_;
    bool visible_ = true;
    int bottomInset_ = 0;
    OverlayTexture texture_;
    DirectSurface::Overlay overlay_;
    // Where the image went last: its place in the view, to tell a move from nothing new.
    QRect placedAt_;
    uint64_t version_ = 0;
};

}  // namespace zv

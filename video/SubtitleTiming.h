#pragma once
// The view's subtitle timing: the feed the subtitles come from and its version last rendered,
// the picture time they are rendered for, bringing the overlay (SubtitleOverlay) to a picture
// shown or drawn ahead, the look for new ones while paused (no picture comes then to bring them:
// a track chosen, a file dropped, a seek's events read after its picture), and rendering them
// once more over a still of the picture at its own size.
//
// Threads: main thread only (the view's).
#include <QImage>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/model/SubtitleFeed.h"
#include "video/SubtitleOverlay.h"

namespace zv {

class SubtitleTiming {
  public:
    // `overlay` outlives this. `feedChanged`: while paused the feed has events not rendered yet
    // (the view renders them for the picture shown).
    SubtitleTiming(SubtitleOverlay& overlay, std::function<void()> feedChanged);

    const std::shared_ptr<SubtitleFeed>& feed() const { return feed_; }
    void setFeed(std::shared_ptr<SubtitleFeed> feed, bool paused);
    // How far up from the view's bottom the controls reach (device pixels); false when that is
    // as it was.
    bool setBottomInset(int devicePixels);
    // Brings the overlay to the picture of time `seconds`, shown in `pictureRect` of a view of
    // `viewPixels` (device pixels, top-left origin), of layout size `drawableSize`, the
    // subtitles `delay` seconds late; true when what it shows changed (SubtitleOverlay::update).
    bool update(double seconds, QRect pictureRect, QSize viewPixels,
                std::pair<double, double> drawableSize, double delay,
                const std::function<void()>& beforeUpload);
    // The overlay's rectangles in view pixels for a device pixel ratio (empty: none shown).
    std::vector<QRect> rects(double devicePixelRatio) const;
    // Paused, the feed is looked at now and then; playing, every picture shown looks.
    void setPaused(bool paused);
    // The time of the picture shown (media seconds): what the subtitles are rendered for.
    double seconds() const { return seconds_; }
    void setSeconds(double seconds) { seconds_ = seconds; }
    // Draws the subtitles due at the picture shown, `delay` seconds late, over `image`: the
    // picture drawn at its own size; `pictureSize` the picture's size unturned (its aspect, for
    // the text's shape).
    void drawOver(QImage& image, QSize pictureSize, double delay) const;

  private:
    SubtitleOverlay& overlay_;
    std::shared_ptr<SubtitleFeed> feed_;
    uint64_t feedVersion_ = 0;
    double seconds_ = 0;
    QTimer pausedTimer_;
};

}  // namespace zv

#pragma once
// The view of OrvAVPlayer: our video view (MetalPlayView), fed by the player's playbin instead of
// our media source. It owns that playbin (`player`), created with the view, so colours, content
// modes, the direct present and widgets over the picture work as they do for our engine.
//
// Threads: main thread only (the playbin's own threads are described in PlaybinPlayer.h).
#include <memory>
#include <optional>

#include "engine/model/ContentMode.h"
#include "sysplayer/PlaybinPlayer.h"
#include "video/MetalPlayView.h"

namespace zv {

class OrvAVPlayerView final : public MetalPlayView {
    Q_OBJECT
  public:
    // The video gravities of the picture: how it is laid into the view.
    enum class VideoGravity : int { resize = 0, resizeAspect = 1, resizeAspectFill = 2 };

    explicit OrvAVPlayerView(std::shared_ptr<OrvOptions> options, QWidget* parent = nullptr);
    ~OrvAVPlayerView() override;

    const std::shared_ptr<PlaybinPlayer>& player() const { return player_; }

    // The content mode through the gravity: 0 resize; 1 and 4 resize aspect; 2 resize aspect
    // fill; any other value leaves the gravity as it is. Reading gives 0, 1 or 2 by the gravity.
    ContentMode playerContentMode() const;
    void setPlayerContentMode(ContentMode mode);
    VideoGravity videoGravity() const { return gravity_; }
    static std::optional<VideoGravity> gravityFor(ContentMode mode);

    // Takes the pictures away from the view (background) and gives them back.
    void detachPlayer();
    void attachPlayer();

  private:
    std::shared_ptr<PlaybinPlayer> player_;
    VideoGravity gravity_ = VideoGravity::resizeAspect;
};

}  // namespace zv

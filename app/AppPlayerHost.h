#pragma once
// What the application offers the player views (ui/ reaches it through PlayerHost): the movie
// save, browsing, full screen of the application window, the restart after the end, player
// errors told to the user, and the application's texts and messages.
#include "ui/PlayerHost.h"

namespace zv {

class MovieController;

class AppPlayerHost : public PlayerHost {
  public:
    bool isMovieFileSaving() const override;
    void saveMovie(VideoPlayerView& view) override;
    void saveMoviePart(VideoPlayerView& view, double startSeconds, double endSeconds) override;
    std::optional<std::string> chooseSaveUrl(VideoPlayerView& view,
                                             const std::string& defaultName) override;
    bool browse(VideoPlayerView& view) override;
    void toggleFullScreen(QWidget& window) override;
    bool openNext() override;
    bool openPrevious() override;
    void toggleStatistics(QWidget& view) override;
    void restartAfterEnd(PlayerView& view) override;
    bool isReplaying() const override;
    bool keepsWindow() const override;
    void reportPlayerError(PlayerView& view, const ErrorPtr& error) override;
    void reportTrackFailure(PlayerView& view, MediaType type, const ErrorPtr& error) override;
    std::string localizedString(const std::string& key) override;
    void showMessage(const std::string& text) override;

  private:
    // The movie controller hosting `view`, if any.
    static MovieController* controllerOf(QWidget& view);
};

}  // namespace zv

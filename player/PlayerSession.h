#pragma once
// The player layer's session: it chooses and creates the player, hosts the player's view in the
// layer, and turns the player's callbacks into one user-facing OrvPlayerState:
//
//   open (url) ──prepare──▶ buffering (auto-play) / notSetURL
//   player prepared ──▶ readyToPlay ──auto-play──▶ [deferred seek] play()
//   play() ──▶ bufferFinished (player playable) / buffering
//   buffering ◀──▶ bufferFinished   as the player's load state goes playable / not
//   pause() ──▶ paused      finished ──▶ playedToTheEnd (next playlist URL)    failure ──▶
//   second player type, else error      reset() ──▶ notSetURL
//   error ──play()──▶ the media opened afresh (buffering)   error ──seek carried out──▶ paused
//
// It runs the playlist, holds a seek asked for before the player opened its media, runs the
// half-second progress timer and tells the layer's delegate (in the layer's name) of states,
// times, waits for data and the one end of playback: layerFinished. What the desktop is to show
// of all that it tells the desktop bridge.
//
// Player types: the type is read from OrvPlayerManager when a player is needed. A type without a
// factory in this program (the system-framework player until it is built) is handled like a
// player that failed at once: the session moves on to the second player type when that applies,
// otherwise it reports the failure and enters the error state.
//
// Threads: main thread only. The player delivers its callbacks there, the timer fires there, and
// the layer calls in there.
#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/OrvObservable.h"
#include "engine/model/OrvOptions.h"
#include "platform/dispatch/RepeatingTimer.h"
#include "player/MediaPlayerProtocol.h"
#include "player/OrvPlayerLayerDelegate.h"
#include "player/OrvPlayerManager.h"
#include "player/OrvPlayerState.h"

class QWidget;

namespace zv {

class PlayerDesktopBridge;

class PlayerSession : public QObject {
  public:
    // Progress timer period: often enough for a seconds display, rare enough to cost nothing.
    static constexpr double kTimerIntervalSeconds = 0.5;

    // `layer` is the one named to the delegate, `viewHost` (the layer as a widget) holds the
    // player's view, `desktop` hears what the desktop is to show. All outlive the session.
    PlayerSession(OrvPlayerLayer& layer, QWidget& viewHost, PlayerDesktopBridge& desktop);
    ~PlayerSession() override;

    void set(const std::string& url, std::shared_ptr<OrvOptions> options);
    void set(const std::vector<std::string>& urls, std::shared_ptr<OrvOptions> options);
    void play();
    void pause();
    void reset();
    void seek(double time, bool autoPlay, MediaPlayback::SeekCompletion completion = nullptr);
    void enterBackground();
    void enterForeground();
    // The player goes (its view leaves the host): the layer's last step.
    void dropPlayer();
    // The player's view takes the whole host.
    void fitView();

    std::weak_ptr<OrvPlayerLayerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<OrvPlayerLayerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    bool isWirelessRouteActive() const { return isWirelessRouteActive_; }
    void setWirelessRouteActive(bool active) { isWirelessRouteActive_ = active; }

    OrvObservable<int>& bufferingProgress() { return bufferingProgress_; }
    OrvObservable<int>& loopCount() { return loopCount_; }
    const std::shared_ptr<OrvOptions>& options() const { return options_; }
    int bufferedCount() const { return bufferedCount_; }
    double shouldSeekTo() const { return shouldSeekTo_; }
    const std::optional<std::string>& url() const { return url_; }
    const std::vector<std::string>& urls() const { return urls_; }
    bool isAutoPlay() const { return isAutoPlay_; }
    const std::shared_ptr<MediaPlayerProtocol>& player() const { return player_; }
    const std::string& playerTypeName() const { return playerType_; }
    OrvPlayerState state() const { return state_; }
    int failureCount() const { return failureCount_; }

    void playerTimerAction();
    const platform::RepeatingTimer* timer() const { return timer_.get(); }

  private:
    class PlayerDelegate;
    friend class PlayerDelegate;

    // MediaPlayerDelegate, through PlayerDelegate.
    void playerPrepared(MediaPlayerProtocol& player);
    void playerStateChanged(MediaPlayerProtocol& player);
    void playerBufferingChanged(MediaPlayerProtocol& player, int progress);
    void playerLooped(MediaPlayerProtocol& player, int count);
    void playerFinished(MediaPlayerProtocol& player, ErrorPtr error);
    void playerTrackFailed(MediaType type, ErrorPtr error);

    void setURL(std::optional<std::string> url);
    void setPlayer(std::shared_ptr<MediaPlayerProtocol> player, std::string typeName);
    // A new player of `type`; a type that cannot be made fails like a player would.
    void makePlayer(const PlayerType& type);
    void playerFailed(const std::string& failedType, ErrorPtr error);
    void prepareStep();
    void setState(OrvPlayerState state);
    platform::RepeatingTimer& ensureTimer();
    void stopTimer();
    std::shared_ptr<OrvPlayerLayerDelegate> lockedDelegate() const { return delegate_.lock(); }

    OrvPlayerLayer& layer_;
    QWidget& viewHost_;
    PlayerDesktopBridge& desktop_;
    bool isWirelessRouteActive_ = false;
    std::weak_ptr<OrvPlayerLayerDelegate> delegate_;
    OrvObservable<int> bufferingProgress_{0};
    OrvObservable<int> loopCount_{0};
    std::shared_ptr<OrvOptions> options_;
    int bufferedCount_ = 0;
    double shouldSeekTo_ = 0;
    double startTime_ = 0;  // media clock seconds when the current wait began; 0 when none
    std::optional<std::string> url_;
    std::vector<std::string> urls_;
    size_t playlistIndex_ = 0;  // entry of urls_ being played
    bool isAutoPlay_ = false;
    std::unique_ptr<platform::RepeatingTimer> timer_;
    std::shared_ptr<MediaPlayerProtocol> player_;
    std::string playerType_;
    OrvPlayerState state_ = OrvPlayerState::notSetURL;
    int failureCount_ = 0;

    // The player holds its delegate weakly; this forwarder is cut off as the session goes.
    std::shared_ptr<PlayerDelegate> playerDelegate_;
};

}  // namespace zv

#pragma once
// A plain view hosting one player. It chooses and creates the player, shows the player's view as
// its only child, and turns the player's callbacks into one user-facing OrvPlayerState:
//
//   open (url) ──prepare──▶ buffering (auto-play) / notSetURL
//   player prepared ──▶ readyToPlay ──auto-play──▶ [deferred seek] play()
//   play() ──▶ bufferFinished (player playable) / buffering
//   buffering ◀──▶ bufferFinished   as the player's load state goes playable / not
//   pause() ──▶ paused      finished ──▶ playedToTheEnd (next playlist URL)    failure ──▶
//   second player type, else error      reset() ──▶ notSetURL
//   error ──play()──▶ the media opened afresh (buffering)   error ──seek carried out──▶ paused
//
// It also runs the half-second progress timer, posts "FinishNotify" at the end, keeps the now-
// playing information (duration, elapsed time, language options) up to date, answers the remote
// media commands and holds the keep-display-awake flag while playing.
//
// Player types: the type is read from OrvPlayerManager when a player is needed. A type without a
// factory in this program (the system-framework player until it is built) is handled like a
// player that failed at once: the layer moves on to the second player type when that applies,
// otherwise it reports the failure and enters the error state.
//
// Threads: main thread only. The player delivers its callbacks there, the timer and the remote
// commands fire there, and the host calls in there.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/OrvObservable.h"
#include "engine/model/OrvOptions.h"
#include "platform/desktop/RemoteCommandCenter.h"
#include "platform/dispatch/RepeatingTimer.h"
#include "player/MediaPlayerDelegate.h"
#include "player/MediaPlayerProtocol.h"
#include "player/OrvPlayerLayerDelegate.h"
#include "player/OrvPlayerManager.h"
#include "player/OrvPlayerState.h"

namespace zv {

class OrvPlayerLayer : public QWidget {
    Q_OBJECT

  public:
    // Progress timer period: often enough for a seconds display, rare enough to cost nothing.
    static constexpr double kTimerIntervalSeconds = 0.5;
    // Seek forward / backward remote commands move by this share of the duration.
    static constexpr double kRemoteSeekFraction = 0.01;
    // The play rates the layer sets, from a key or the desktop alike: slower than a quarter the
    // sound is no longer speech, faster than four times the pictures cannot keep up.
    static constexpr float kMinimumRate = 0.25f;
    static constexpr float kMaximumRate = 4.0f;

    explicit OrvPlayerLayer(QWidget* parent = nullptr);
    ~OrvPlayerLayer() override;

    // --- host interface ---
    void set(const std::string& url, std::shared_ptr<OrvOptions> options);
    void set(const std::vector<std::string>& urls, std::shared_ptr<OrvOptions> options);
    void play();
    void pause();
    void reset();
    void seek(double time, bool autoPlay, MediaPlayback::SeekCompletion completion = nullptr);
    void enterBackground();
    void enterForeground();

    // Volume, mute and play rate as the user changes them (keys, the wheel, the desktop's media
    // controls): set on the player, then told through soundChanged / rateChanged, also when the
    // value stays the same (a key pressed at full volume still gets its answer on screen).
    // Settings carried over to a new player, or restored by the application, go to the player
    // itself and tell nothing. Without a player nothing happens. A rate is held to
    // [kMinimumRate, kMaximumRate]; the desktop's media controls are told the new rate.
    void setPlaybackVolume(float volume);
    void setMuted(bool muted);
    void setPlaybackRate(float rate);
    // The player's volume (1 without a player) and mute, and where it stands (none until a
    // player has opened its media): what the application reads, without reaching the player.
    float playbackVolume() const;
    bool isMuted() const;
    std::optional<double> playbackPosition() const;
    // The current player's video figures and picture reports (MediaPlayerProtocol's), for the
    // playback statistics; none without a player.
    VideoFigures videoFigures() const { return player_ ? player_->videoFigures() : VideoFigures{}; }
    bool observePictures(QObject& context, MediaPlayerProtocol::PicturePresented presented,
                         std::function<void()> onScreen) {
        return player_ && player_->observePictures(context, std::move(presented), std::move(onScreen));
    }

    // How the picture is shown: flat, on the sphere (360°), on the sphere with each eye's half of
    // a stereo film (VR), or that for two eyes side by side (VR box). Until the user picks one
    // the film chooses at open; a pick holds for this layer's later films too.
    enum class DisplayMode { plane, sphere, vr, vrBox };
    void setDisplayMode(DisplayMode mode);
    // The mode in use (from the options); plane without options.
    DisplayMode displayMode() const;
    // The picture `steps` closer (negative: farther) where the player's view looks around (360°
    // and VR); false when it does not zoom (a flat picture).
    bool zoomView(int steps);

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
    // Name of the current player's type; empty without a player.
    const std::string& playerTypeName() const { return playerType_; }
    OrvPlayerState state() const { return state_; }
    // How many times the layer has entered the error state: a host that tells the user of a
    // failure tells each entry once, however often the player repeats it meanwhile.
    int failureCount() const { return failureCount_; }

    // Where the desktop's media commands go first: the host's command table (the movie window
    // runs them as its keys' commands). The route answers true when it took the command; the
    // layer then only keeps the now-playing information up to date. Without a route, or when
    // it does not take one, the layer does the command itself (below).
    using RemoteCommandRoute = std::function<bool(const platform::RemoteCommandEvent& event)>;
    void setRemoteCommandRoute(RemoteCommandRoute route) { remoteRoute_ = std::move(route); }

    // The progress tick; public so that tests and hosts can drive it.
    void playerTimerAction();
    platform::RemoteCommandHandlerStatus remoteCommandAction(
        const platform::RemoteCommandEvent& event);
    // The timer, if one exists and is valid (for tests).
    const platform::RepeatingTimer* timer() const { return timer_.get(); }

  signals:
    // The player's volume (0-1) and mute after a change through the setters above.
    void soundChanged(float volume, bool muted);
    // The player's play rate after a change through setPlaybackRate.
    void rateChanged(float rate);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    class PlayerDelegate;
    friend class PlayerDelegate;

    // MediaPlayerDelegate, through PlayerDelegate.
    void playerPrepared(MediaPlayerProtocol& player);
    void playerStateChanged(MediaPlayerProtocol& player);
    void playerBufferingChanged(MediaPlayerProtocol& player, int progress);
    void playerLooped(MediaPlayerProtocol& player, int count);
    void playerFinished(MediaPlayerProtocol& player, ErrorPtr error);

    void setURL(std::optional<std::string> url);
    void setPlayer(std::shared_ptr<MediaPlayerProtocol> player, std::string typeName);
    // A new player of `type`; a type that cannot be made fails like a player would.
    void makePlayer(const PlayerType& type);
    void playerFailed(const std::string& failedType, ErrorPtr error);
    void prepareStep();
    void setState(OrvPlayerState state);
    platform::RepeatingTimer& ensureTimer();
    void stopTimer();
    void publishNowPlaying();
    void registerRemoteCommands();
    void unregisterRemoteCommands();
    std::shared_ptr<OrvPlayerLayerDelegate> lockedDelegate() const { return delegate_.lock(); }

    bool isWirelessRouteActive_ = false;
    std::weak_ptr<OrvPlayerLayerDelegate> delegate_;
    OrvObservable<int> bufferingProgress_{0};
    OrvObservable<int> loopCount_{0};
    std::shared_ptr<OrvOptions> options_;
    std::optional<DisplayMode> displayPick_;  // the user's; main thread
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

    // The player holds its delegate weakly; this forwarder lives exactly as long as the layer.
    std::shared_ptr<PlayerDelegate> playerDelegate_;
    std::vector<std::pair<platform::RemoteCommand, platform::RemoteCommandCenter::TargetToken>>
        remoteTargets_;
    RemoteCommandRoute remoteRoute_;
};

}  // namespace zv

#pragma once
// A plain view hosting one player, made of three rooms with one job each:
//   PlayerSession        the player: its choice and fallback, the state machine (drawn in its
//                        header), the playlist, the deferred seek, the progress timer, and what
//                        the delegate is told (layerFinished is the one word of an end);
//   PlayerLayerCommands  volume, mute, rate and the display mode as the user changes them, and
//                        the desktop's remote commands (through the host's route, if it takes
//                        them);
//   PlayerDesktopBridge  what the desktop's media controls show, the remote command targets, and
//                        keeping the display awake while playing.
// The layer holds them, shows the player's view as its only child and keeps this interface.
//
// Threads: main thread only. The player delivers its callbacks there, the timer and the remote
// commands fire there, and the host calls in there.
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
#include "player/MediaPlayerProtocol.h"
#include "player/OrvPlayerLayerDelegate.h"
#include "player/OrvPlayerState.h"
#include "player/PlayerLayerCommands.h"
#include "player/PlayerSession.h"

namespace zv {

class PlayerDesktopBridge;

class OrvPlayerLayer : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kTimerIntervalSeconds = PlayerSession::kTimerIntervalSeconds;
    static constexpr double kRemoteSeekFraction = PlayerLayerCommands::kRemoteSeekFraction;
    static constexpr float kMinimumRate = PlayerLayerCommands::kMinimumRate;
    static constexpr float kMaximumRate = PlayerLayerCommands::kMaximumRate;

    explicit OrvPlayerLayer(QWidget* parent = nullptr);
    ~OrvPlayerLayer() override;

    // --- host interface ---
    void set(const std::string& url, std::shared_ptr<OrvOptions> options);
    void set(const std::vector<std::string>& urls, std::shared_ptr<OrvOptions> options);
    void play() { session_->play(); }
    void pause() { session_->pause(); }
    void reset() { session_->reset(); }
    void seek(double time, bool autoPlay, MediaPlayback::SeekCompletion completion = nullptr) {
        session_->seek(time, autoPlay, std::move(completion));
    }
    void enterBackground() { session_->enterBackground(); }
    void enterForeground() { session_->enterForeground(); }

    // Volume, mute and play rate as the user changes them (keys, the wheel, the desktop's media
    // controls): set on the player, then told through soundChanged / rateChanged, also when the
    // value stays the same (a key pressed at full volume still gets its answer on screen).
    // Settings carried over to a new player, or restored by the application, go to the player
    // itself and tell nothing. Without a player nothing happens. A rate is held to
    // [kMinimumRate, kMaximumRate]; the desktop's media controls are told the new rate.
    void setPlaybackVolume(float volume) { commands_->setPlaybackVolume(volume); }
    void setMuted(bool muted) { commands_->setMuted(muted); }
    void setPlaybackRate(float rate) { commands_->setPlaybackRate(rate); }
    // The player's volume (1 without a player) and mute, and where it stands (none until a
    // player has opened its media): what the application reads, without reaching the player.
    float playbackVolume() const { return commands_->playbackVolume(); }
    bool isMuted() const { return commands_->isMuted(); }
    std::optional<double> playbackPosition() const { return commands_->playbackPosition(); }
    // The current player's video figures and picture reports (MediaPlayerProtocol's), for the
    // playback statistics; none without a player.
    VideoFigures videoFigures() const;
    bool observePictures(QObject& context, MediaPlayerProtocol::PicturePresented presented,
                         std::function<void()> onScreen);

    // How the picture is shown (PlayerDisplayMode). Until the user picks one the film chooses
    // at open; a pick holds for this layer's later films too.
    using DisplayMode = PlayerDisplayMode;
    void setDisplayMode(DisplayMode mode) { commands_->setDisplayMode(mode); }
    // The mode in use (from the options); plane without options.
    DisplayMode displayMode() const { return commands_->displayMode(); }
    // The picture `steps` closer (negative: farther) where the player's view looks around (360°
    // and VR); false when it does not zoom (a flat picture).
    bool zoomView(int steps) { return commands_->zoomView(steps); }

    std::weak_ptr<OrvPlayerLayerDelegate> delegate() const { return session_->delegate(); }
    void setDelegate(std::weak_ptr<OrvPlayerLayerDelegate> delegate) {
        session_->setDelegate(std::move(delegate));
    }
    bool isWirelessRouteActive() const { return session_->isWirelessRouteActive(); }
    void setWirelessRouteActive(bool active) { session_->setWirelessRouteActive(active); }

    OrvObservable<int>& bufferingProgress() { return session_->bufferingProgress(); }
    OrvObservable<int>& loopCount() { return session_->loopCount(); }
    const std::shared_ptr<OrvOptions>& options() const { return session_->options(); }
    int bufferedCount() const { return session_->bufferedCount(); }
    double shouldSeekTo() const { return session_->shouldSeekTo(); }
    const std::optional<std::string>& url() const { return session_->url(); }
    const std::vector<std::string>& urls() const { return session_->urls(); }
    bool isAutoPlay() const { return session_->isAutoPlay(); }
    const std::shared_ptr<MediaPlayerProtocol>& player() const { return session_->player(); }
    // Name of the current player's type; empty without a player.
    const std::string& playerTypeName() const { return session_->playerTypeName(); }
    OrvPlayerState state() const { return session_->state(); }
    // How many times the layer has entered the error state: a host that tells the user of a
    // failure tells each entry once, however often the player repeats it meanwhile.
    int failureCount() const { return session_->failureCount(); }

    // Where the desktop's media commands go first: the host's command table (the movie window
    // runs them as its keys' commands). The route answers true when it took the command; the
    // layer then only keeps the now-playing information up to date. Without a route, or when
    // it does not take one, the layer does the command itself.
    using RemoteCommandRoute = PlayerLayerCommands::RemoteCommandRoute;
    void setRemoteCommandRoute(RemoteCommandRoute route) {
        commands_->setRemoteCommandRoute(std::move(route));
    }

    // The progress tick; public so that tests and hosts can drive it.
    void playerTimerAction() { session_->playerTimerAction(); }
    platform::RemoteCommandHandlerStatus remoteCommandAction(
        const platform::RemoteCommandEvent& event) {
        return commands_->remoteCommandAction(event);
    }
    // The timer, if one exists and is valid (for tests).
    const platform::RepeatingTimer* timer() const { return session_->timer(); }

  signals:
    // The player's volume (0-1) and mute after a change through the setters above.
    void soundChanged(float volume, bool muted);
    // The player's play rate after a change through setPlaybackRate.
    void rateChanged(float rate);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Made in this order, gone in the reverse: the session tells the bridge, the commands act
    // on both.
    std::unique_ptr<PlayerDesktopBridge> desktop_;
    std::unique_ptr<PlayerSession> session_;
    std::unique_ptr<PlayerLayerCommands> commands_;
};

}  // namespace zv

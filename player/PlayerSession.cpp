#include "player/PlayerSession.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/dispatch/Clock.h"
#include "player/PlayerDesktopBridge.h"

namespace zv {

// Cut off by the session's destructor: a callback in flight (it holds this forwarder) as the
// session goes reaches nothing.
class PlayerSession::PlayerDelegate final : public MediaPlayerDelegate {
  public:
    explicit PlayerDelegate(PlayerSession* session) : session_(session) {}
    void cutOff() { session_ = nullptr; }
    void playerPrepared(MediaPlayerProtocol& p) override {
        if (session_) session_->playerPrepared(p);
    }
    void playerStateChanged(MediaPlayerProtocol& p) override {
        if (session_) session_->playerStateChanged(p);
    }
    void playerBufferingChanged(MediaPlayerProtocol& p, int progress) override {
        if (session_) session_->playerBufferingChanged(p, progress);
    }
    void playerLooped(MediaPlayerProtocol& p, int count) override {
        if (session_) session_->playerLooped(p, count);
    }
    void playerFinished(MediaPlayerProtocol& p, ErrorPtr error) override {
        if (session_) session_->playerFinished(p, std::move(error));
    }
    void playerTrackFailed(MediaPlayerProtocol&, MediaType type, ErrorPtr error) override {
        if (session_) session_->playerTrackFailed(type, std::move(error));
    }

  private:
    PlayerSession* session_;  // main thread
};

PlayerSession::PlayerSession(OrvPlayerLayer& layer, QWidget& viewHost, PlayerDesktopBridge& desktop)
    : layer_(layer),
      viewHost_(viewHost),
      desktop_(desktop),
      playerDelegate_(std::make_shared<PlayerDelegate>(this)) {}

PlayerSession::~PlayerSession() {
    playerDelegate_->cutOff();
    if (timer_) timer_->invalidate();
}

// --- host interface ---

void PlayerSession::set(const std::string& url, std::shared_ptr<OrvOptions> options) {
    isAutoPlay_ = options ? options->isAutoPlay : false;
    options_ = std::move(options);
    setURL(url);
}

void PlayerSession::set(const std::vector<std::string>& urls, std::shared_ptr<OrvOptions> options) {
    isAutoPlay_ = options ? options->isAutoPlay : false;
    options_ = std::move(options);
    urls_ = urls;
    playlistIndex_ = 0;
    setURL(urls.empty() ? std::nullopt : std::optional<std::string>(urls.front()));
}

void PlayerSession::play() {
    desktop_.keepAwake(true);
    isAutoPlay_ = true;
    if (!player_) {
        setState(OrvPlayerState::buffering);
        return;
    }
    if (state_ == OrvPlayerState::error && url_ && options_) {
        // A retry after a failure opens the media afresh: the player's media source has failed
        // or stands at the end it could not read past, and playing it would show playing over
        // nothing. The new one reports anew, and plays once prepared (auto-play is on now).
        player_->replace(*url_, options_);
        prepareStep();
        return;
    }
    if (player_->isPreparedToPlay()) {
        player_->play();
        ensureTimer().fire();
    }
    // The player may have gone in the timer tick's callbacks.
    if (!player_) return;
    setState(player_->loadState() == MediaLoadState::playable ? OrvPlayerState::bufferFinished
                                                              : OrvPlayerState::buffering);
}

void PlayerSession::pause() {
    isAutoPlay_ = false;
    if (player_) player_->pause();
    // A last tick: the time shown, and the slider an arrow key seeks from, are where the movie
    // stopped rather than up to a tick behind (an arrow forward would otherwise seek back).
    playerTimerAction();
    stopTimer();
    setState(OrvPlayerState::paused);
    desktop_.keepAwake(false);
}

void PlayerSession::reset() {
    // The timer is dropped; the next play() makes a new one, so a reused layer keeps ticking.
    if (timer_) timer_->invalidate();
    timer_.reset();
    setState(OrvPlayerState::notSetURL);
    bufferedCount_ = 0;
    shouldSeekTo_ = 0;
    if (player_) {
        player_->setPlaybackRate(1.0f);
        player_->setPlaybackVolume(1.0f);
    }
    desktop_.keepAwake(false);
    desktop_.clear();
}

void PlayerSession::seek(double time, bool autoPlay, MediaPlayback::SeekCompletion completion) {
    if (!std::isfinite(time)) return;
    const OrvPlayerState before = state_;
    if (autoPlay) setState(OrvPlayerState::buffering);
    if (player_ && player_->isPreparedToPlay()) {
        QPointer<PlayerSession> self(this);
        player_->seek(time,
                      [self, autoPlay, before, completion = std::move(completion)](bool finished) {
                          if (!self) return;
                          // A seek the player could not carry out (its media failed) leaves the
                          // layer as it was, not waiting for a playback that will not come.
                          if (!finished && autoPlay && self->state_ == OrvPlayerState::buffering)
                              self->setState(before);
                          // Carried out after a failure (the media still plays elsewhere, as a
                          // file cut short does before its cut): the failure is behind.
                          if (finished && self->state_ == OrvPlayerState::error)
                              self->setState(OrvPlayerState::paused);
                          // The desktop's media controls hear of the seek at once, not at the next
                          // tick.
                          if (finished && self->player_)
                              self->desktop_.elapsedJumped(self->player_->currentPlaybackTime());
                          if (finished && autoPlay) self->play();
                          if (completion) completion(finished);
                      });
        return;
    }
    // Done once the player has opened the media.
    isAutoPlay_ = autoPlay;
    shouldSeekTo_ = time;
}

void PlayerSession::enterBackground() {
    if (!player_ || !isPlayingState(state_) || player_->isExternalPlaybackActive()) return;
    if (OrvPlayerManager::backgroundPlaybackAllowed()) {
        player_->enterBackground();
    } else {
        pause();
    }
}

void PlayerSession::enterForeground() {
    if (OrvPlayerManager::backgroundPlaybackAllowed() && player_) player_->enterForeground();
}

void PlayerSession::dropPlayer() {
    if (player_ && player_->view()) player_->view()->setParent(nullptr);
    player_.reset();
}

void PlayerSession::fitView() {
    if (player_ && player_->view()) player_->view()->setGeometry(viewHost_.rect());
}

// --- opening and players ---

void PlayerSession::setURL(std::optional<std::string> url) {
    url_ = std::move(url);
    if (!url_ || !options_) return;
    PlayerType type;
    if (isWirelessRouteActive_) {
        type = OrvPlayerManager::playerType(OrvPlayerManager::kOrvAVPlayer);
    } else if (options_->display.load() != DisplayEnum::plane) {
        // Only our own player has the sphere and VR display models.
        type = OrvPlayerManager::playerType(OrvPlayerManager::kOrvMEPlayer);
    } else {
        type = OrvPlayerManager::firstPlayerType();
    }
    if (player_ && playerType_ == type.name) {
        player_->replace(*url_, options_);
        prepareStep();
        return;
    }
    makePlayer(type);
}

void PlayerSession::makePlayer(const PlayerType& type) {
    auto player = OrvPlayerManager::makePlayer(type, *url_, options_);
    if (!player) {
        playerFailed(type.name, makeError(OrvPlayerErrorCode::unknown,
                                          {{platform::Error::kLocalizedDescriptionKey,
                                            std::string("player type ") + type.name +
                                                " is not available in this program"}}));
        return;
    }
    setPlayer(std::move(player), type.name);
}

void PlayerSession::setPlayer(std::shared_ptr<MediaPlayerProtocol> player, std::string typeName) {
    auto old = std::move(player_);
    if (old && old->view()) {
        old->view()->hide();
        old->view()->setParent(nullptr);
    }
    if (old) old->setDelegate({});
    player_ = std::move(player);
    playerType_ = player_ ? std::move(typeName) : std::string();
    if (player_) {
        player_->setDelegate(playerDelegate_);
        // Fitted, not stretched: a window of the film's shape shows it the same either way, but a
        // full screen or a window of another shape must not squeeze the picture.
        player_->setContentMode(ContentMode::scaleAspectFit);
        if (old) {
            player_->setPlaybackRate(old->playbackRate());
            player_->setPlaybackVolume(old->playbackVolume());
        }
        if (QWidget* view = player_->view()) {
            view->setParent(&viewHost_);
            view->show();
        }
    }
    // The old player (and its view) goes now; a caller inside one of its callbacks holds it.
    old.reset();
    if (!player_) return;
    auto current = player_;
    prepareStep();
    if (player_ == current) fitView();
}

void PlayerSession::prepareStep() {
    startTime_ = platform::mediaClockSeconds();
    bufferedCount_ = 0;
    // The media plays from its start: the desktop's position must not run on from where the last
    // pass or film stood (a seek to a saved place is announced once carried out).
    desktop_.setElapsed(0.0);
    player_->prepare();
    setState(isAutoPlay_ ? OrvPlayerState::buffering : OrvPlayerState::notSetURL);
}

// --- player callbacks ---

void PlayerSession::playerPrepared(MediaPlayerProtocol&) {
    if (player_) desktop_.publish(*player_);
    setState(OrvPlayerState::readyToPlay);
    if (!isAutoPlay_) return;
    if (shouldSeekTo_ > 0) {
        QPointer<PlayerSession> self(this);
        seek(shouldSeekTo_, true, [self](bool) {
            if (self) self->shouldSeekTo_ = 0;
        });
    } else {
        play();
    }
}

void PlayerSession::playerStateChanged(MediaPlayerProtocol& player) {
    if (player.playbackState() == MediaPlaybackState::seeking) return;
    const bool playable = player.loadState() == MediaLoadState::playable;
    if (playable && startTime_ > 0) {
        const double consumeTime = platform::mediaClockSeconds() - startTime_;
        const int count = bufferedCount_++;
        startTime_ = 0;
        if (auto d = lockedDelegate()) d->layerBuffered(layer_, count, consumeTime);
    }
    if (!isPlayingState(state_)) return;
    if (playable) {
        setState(OrvPlayerState::bufferFinished);
    } else {
        if (state_ == OrvPlayerState::bufferFinished) startTime_ = platform::mediaClockSeconds();
        setState(OrvPlayerState::buffering);
    }
}

void PlayerSession::playerBufferingChanged(MediaPlayerProtocol&, int progress) {
    bufferingProgress_ = progress;
}

void PlayerSession::playerLooped(MediaPlayerProtocol&, int count) { loopCount_ = count; }

void PlayerSession::playerTrackFailed(MediaType type, ErrorPtr error) {
    if (auto d = lockedDelegate()) d->layerTrackFailed(layer_, type, std::move(error));
}

void PlayerSession::playerFinished(MediaPlayerProtocol& player, ErrorPtr error) {
    if (error) {
        playerFailed(playerType_, std::move(error));
        return;
    }
    const double duration = player.duration();
    if (auto d = lockedDelegate()) d->layerTimeChanged(layer_, duration, duration);
    setState(OrvPlayerState::playedToTheEnd);
    stopTimer();
    bufferedCount_ = 1;
    if (urls_.size() > 1 && url_) {
        // The position is remembered, not looked up: a playlist naming the same file twice
        // would otherwise go back to the first mention forever.
        size_t index;
        if (playlistIndex_ < urls_.size() && urls_[playlistIndex_] == *url_) {
            index = playlistIndex_;
        } else {
            index = size_t(std::find(urls_.begin(), urls_.end(), *url_) - urls_.begin());
        }
        if (index + 1 < urls_.size()) {
            playlistIndex_ = index + 1;
            isAutoPlay_ = true;
            setURL(urls_[playlistIndex_]);
        }
    }
    // Told once the playlist has moved on: the host may restart or open something else.
    if (auto d = lockedDelegate()) d->layerFinished(layer_, nullptr);
}

void PlayerSession::playerFailed(const std::string& failedType, ErrorPtr error) {
    auto second = OrvPlayerManager::secondPlayerType();
    if (second && second->name != failedType && url_ && options_) {
        makePlayer(*second);  // its prepare step sets the state; the error is not reported
        return;
    }
    // Where the media stands, its last picture still on screen: the desktop's position says so,
    // rather than a tick's guess from before the failure.
    if (player_ && player_->isPreparedToPlay()) desktop_.setElapsed(player_->currentPlaybackTime());
    setState(OrvPlayerState::error);
    stopTimer();
    bufferedCount_ = 1;
    if (auto d = lockedDelegate()) d->layerFinished(layer_, error);
}

// --- state and timer ---

void PlayerSession::setState(OrvPlayerState state) {
    if (state_ == state) return;
    if (state == OrvPlayerState::error) ++failureCount_;
    state_ = state;
    desktop_.showState(state, player_ && player_->isPreparedToPlay());
    if (auto d = lockedDelegate()) d->layerStateChanged(layer_, state);
}

platform::RepeatingTimer& PlayerSession::ensureTimer() {
    if (!timer_ || !timer_->isValid()) {
        QPointer<PlayerSession> self(this);
        timer_ = std::make_unique<platform::RepeatingTimer>(kTimerIntervalSeconds, [self] {
            if (self) self->playerTimerAction();
        });
    }
    return *timer_;
}

void PlayerSession::stopTimer() {
    if (timer_) timer_->pause();
}

void PlayerSession::playerTimerAction() {
    if (!player_ || !player_->isPreparedToPlay()) return;
    auto player = player_;  // the host's callback may change players
    if (auto d = lockedDelegate())
        d->layerTimeChanged(layer_, player->currentPlaybackTime(), player->duration());
    if (player->playbackState() == MediaPlaybackState::playing &&
        player->loadState() == MediaLoadState::playable && state_ == OrvPlayerState::buffering)
        setState(OrvPlayerState::bufferFinished);
    if (player->isPlaying()) desktop_.tick(*player);
}

}  // namespace zv

#include "player/OrvPlayerLayer.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "engine/model/MediaPlayerTrack.h"
#include "platform/desktop/KeepDisplayAwake.h"
#include "platform/desktop/MprisService.h"
#include "platform/desktop/NowPlayingInfoCenter.h"
#include "platform/dispatch/Clock.h"
#include "video/MetalPlayView.h"

namespace zv {

using platform::NowPlayingInfoCenter;
using platform::RemoteCommand;
using platform::RemoteCommandCenter;
using platform::RemoteCommandHandlerStatus;
namespace NowPlayingKey = platform::NowPlayingKey;

class OrvPlayerLayer::PlayerDelegate final : public MediaPlayerDelegate {
  public:
    explicit PlayerDelegate(OrvPlayerLayer* layer) : layer_(layer) {}
    void playerPrepared(MediaPlayerProtocol& p) override {
        if (layer_) layer_->playerPrepared(p);
    }
    void playerStateChanged(MediaPlayerProtocol& p) override {
        if (layer_) layer_->playerStateChanged(p);
    }
    void playerBufferingChanged(MediaPlayerProtocol& p, int progress) override {
        if (layer_) layer_->playerBufferingChanged(p, progress);
    }
    void playerLooped(MediaPlayerProtocol& p, int count) override {
        if (layer_) layer_->playerLooped(p, count);
    }
    void playerFinished(MediaPlayerProtocol& p, ErrorPtr error) override {
        if (layer_) layer_->playerFinished(p, std::move(error));
    }
    void playerTrackFailed(MediaPlayerProtocol&, MediaType type, ErrorPtr error) override {
        if (!layer_) return;
        if (auto d = layer_->lockedDelegate()) d->layerTrackFailed(*layer_, type, std::move(error));
    }

  private:
    QPointer<OrvPlayerLayer> layer_;
};

OrvPlayerLayer::OrvPlayerLayer(QWidget* parent)
    : QWidget(parent), playerDelegate_(std::make_shared<PlayerDelegate>(this)) {
    // The desktop's media controls reach the layer through the remote commands.
    platform::MprisService::shared();
    registerRemoteCommands();
}

OrvPlayerLayer::~OrvPlayerLayer() {
    // Every target goes, the language command's too: a target left behind would call into a
    // destroyed layer.
    unregisterRemoteCommands();
    reset();
    if (player_ && player_->view()) player_->view()->setParent(nullptr);
    player_.reset();
}

// --- host interface ---

namespace {
void applyDisplayMode(OrvOptions& options, OrvPlayerLayer::DisplayMode mode) {
    using Mode = OrvPlayerLayer::DisplayMode;
    options.displayFromFilm = false;
    options.display = mode == Mode::plane   ? DisplayEnum::plane
                      : mode == Mode::vrBox ? DisplayEnum::vrBox
                                            : DisplayEnum::vr;
    options.stereoPerEye = mode == Mode::vr || mode == Mode::vrBox;
}
}  // namespace

void OrvPlayerLayer::set(const std::string& url, std::shared_ptr<OrvOptions> options) {
    isAutoPlay_ = options ? options->isAutoPlay : false;
    options_ = std::move(options);
    if (options_ && displayPick_) applyDisplayMode(*options_, *displayPick_);
    setURL(url);
}

void OrvPlayerLayer::set(const std::vector<std::string>& urls,
                         std::shared_ptr<OrvOptions> options) {
    isAutoPlay_ = options ? options->isAutoPlay : false;
    options_ = std::move(options);
    if (options_ && displayPick_) applyDisplayMode(*options_, *displayPick_);
    urls_ = urls;
    playlistIndex_ = 0;
    setURL(urls.empty() ? std::nullopt : std::optional<std::string>(urls.front()));
}

void OrvPlayerLayer::play() {
    platform::KeepDisplayAwake::set(true);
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

void OrvPlayerLayer::pause() {
    isAutoPlay_ = false;
    if (player_) player_->pause();
    // A last tick: the time shown, and the slider an arrow key seeks from, are where the movie
    // stopped rather than up to a tick behind (an arrow forward would otherwise seek back).
    playerTimerAction();
    stopTimer();
    setState(OrvPlayerState::paused);
    platform::KeepDisplayAwake::set(false);
}

void OrvPlayerLayer::reset() {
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
    platform::KeepDisplayAwake::set(false);
    NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
}

void OrvPlayerLayer::seek(double time, bool autoPlay, MediaPlayback::SeekCompletion completion) {
    if (!std::isfinite(time)) return;
    const OrvPlayerState before = state_;
    if (autoPlay) setState(OrvPlayerState::buffering);
    if (player_ && player_->isPreparedToPlay()) {
        QPointer<OrvPlayerLayer> self(this);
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
                              NowPlayingInfoCenter::defaultCenter().elapsedTimeJumped(
                                  self->player_->currentPlaybackTime());
                          if (finished && autoPlay) self->play();
                          if (completion) completion(finished);
                      });
        return;
    }
    // Done once the player has opened the media.
    isAutoPlay_ = autoPlay;
    shouldSeekTo_ = time;
}

void OrvPlayerLayer::enterBackground() {
    if (!player_ || !isPlayingState(state_) || player_->isExternalPlaybackActive()) return;
    if (OrvPlayerManager::backgroundPlaybackAllowed()) {
        player_->enterBackground();
    } else {
        pause();
    }
}

void OrvPlayerLayer::enterForeground() {
    if (OrvPlayerManager::backgroundPlaybackAllowed() && player_) player_->enterForeground();
}

// --- volume, mute, rate ---

void OrvPlayerLayer::setPlaybackVolume(float volume) {
    if (!player_) return;
    player_->setPlaybackVolume(volume);
    emit soundChanged(player_->playbackVolume(), player_->isMuted());
}

void OrvPlayerLayer::setMuted(bool muted) {
    if (!player_) return;
    player_->setMuted(muted);
    emit soundChanged(player_->playbackVolume(), player_->isMuted());
}

void OrvPlayerLayer::setPlaybackRate(float rate) {
    if (!player_ || !std::isfinite(rate)) return;
    player_->setPlaybackRate(std::clamp(rate, kMinimumRate, kMaximumRate));
    // The desktop's media controls show the rate the film plays at, whoever changed it.
    NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kPlaybackRate,
                                                      double(player_->playbackRate()));
    emit rateChanged(player_->playbackRate());
}

// --- display mode ---

void OrvPlayerLayer::setDisplayMode(DisplayMode mode) {
    displayPick_ = mode;
    if (!options_) return;
    applyDisplayMode(*options_, mode);
    // Our own player's view follows at once (also while paused); the system player draws flat
    // whatever the mode.
    if (player_) player_->displayModeChanged();
}

bool OrvPlayerLayer::zoomView(int steps) { return player_ && player_->zoomView(steps); }

float OrvPlayerLayer::playbackVolume() const { return player_ ? player_->playbackVolume() : 1.0f; }

bool OrvPlayerLayer::isMuted() const { return player_ && player_->isMuted(); }

std::optional<double> OrvPlayerLayer::playbackPosition() const {
    if (!player_ || !player_->isPreparedToPlay()) return std::nullopt;
    return player_->currentPlaybackTime();
}

OrvPlayerLayer::DisplayMode OrvPlayerLayer::displayMode() const {
    if (!options_) return DisplayMode::plane;
    switch (options_->display.load()) {
        case DisplayEnum::plane:
            return DisplayMode::plane;
        case DisplayEnum::vrBox:
            return DisplayMode::vrBox;
        case DisplayEnum::vr:
            break;
    }
    return options_->stereoPerEye.load() ? DisplayMode::vr : DisplayMode::sphere;
}

// --- opening and players ---

void OrvPlayerLayer::setURL(std::optional<std::string> url) {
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

void OrvPlayerLayer::makePlayer(const PlayerType& type) {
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

void OrvPlayerLayer::setPlayer(std::shared_ptr<MediaPlayerProtocol> player, std::string typeName) {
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
            view->setParent(this);
            view->show();
        }
    }
    // The old player (and its view) goes now; a caller inside one of its callbacks holds it.
    old.reset();
    if (!player_) return;
    auto current = player_;
    prepareStep();
    if (player_ == current && player_->view()) player_->view()->setGeometry(rect());
}

void OrvPlayerLayer::prepareStep() {
    startTime_ = platform::mediaClockSeconds();
    bufferedCount_ = 0;
    // The media plays from its start: the desktop's position must not run on from where the last
    // pass or film stood (a seek to a saved place is announced once carried out).
    NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kElapsedPlaybackTime, 0.0);
    player_->prepare();
    setState(isAutoPlay_ ? OrvPlayerState::buffering : OrvPlayerState::notSetURL);
}

// --- player callbacks ---

void OrvPlayerLayer::playerPrepared(MediaPlayerProtocol&) {
    publishNowPlaying();
    setState(OrvPlayerState::readyToPlay);
    if (!isAutoPlay_) return;
    if (shouldSeekTo_ > 0) {
        QPointer<OrvPlayerLayer> self(this);
        seek(shouldSeekTo_, true, [self](bool) {
            if (self) self->shouldSeekTo_ = 0;
        });
    } else {
        play();
    }
}

void OrvPlayerLayer::playerStateChanged(MediaPlayerProtocol& player) {
    if (player.playbackState() == MediaPlaybackState::seeking) return;
    const bool playable = player.loadState() == MediaLoadState::playable;
    if (playable && startTime_ > 0) {
        const double consumeTime = platform::mediaClockSeconds() - startTime_;
        const int count = bufferedCount_++;
        startTime_ = 0;
        if (auto d = lockedDelegate()) d->layerBuffered(*this, count, consumeTime);
    }
    if (!isPlayingState(state_)) return;
    if (playable) {
        setState(OrvPlayerState::bufferFinished);
    } else {
        if (state_ == OrvPlayerState::bufferFinished) startTime_ = platform::mediaClockSeconds();
        setState(OrvPlayerState::buffering);
    }
}

void OrvPlayerLayer::playerBufferingChanged(MediaPlayerProtocol&, int progress) {
    bufferingProgress_ = progress;
}

void OrvPlayerLayer::playerLooped(MediaPlayerProtocol&, int count) { loopCount_ = count; }

void OrvPlayerLayer::playerFinished(MediaPlayerProtocol& player, ErrorPtr error) {
    if (error) {
        playerFailed(playerType_, std::move(error));
        return;
    }
    const double duration = player.duration();
    if (auto d = lockedDelegate()) d->layerTimeChanged(*this, duration, duration);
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
    if (auto d = lockedDelegate()) d->layerFinished(*this, nullptr);
}

void OrvPlayerLayer::playerFailed(const std::string& failedType, ErrorPtr error) {
    auto second = OrvPlayerManager::secondPlayerType();
    if (second && second->name != failedType && url_ && options_) {
        makePlayer(*second);  // its prepare step sets the state; the error is not reported
        return;
    }
    // Where the media stands, its last picture still on screen: the desktop's position says so,
    // rather than a tick's guess from before the failure.
    if (player_ && player_->isPreparedToPlay())
        NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kElapsedPlaybackTime,
                                                          player_->currentPlaybackTime());
    setState(OrvPlayerState::error);
    stopTimer();
    bufferedCount_ = 1;
    if (auto d = lockedDelegate()) d->layerFinished(*this, error);
}

// --- state, timer, now playing ---

void OrvPlayerLayer::setState(OrvPlayerState state) {
    if (state_ == state) return;
    if (state == OrvPlayerState::error) ++failureCount_;
    state_ = state;
    // The desktop's media controls show playing / paused / stopped. Media that failed after it
    // opened (a file cut short, a read error part way) stands at its last picture with play
    // offered: paused there. Desktop clients show no position for a stopped player.
    auto shown = platform::NowPlayingPlaybackState::stopped;
    if (isPlayingState(state)) {
        shown = platform::NowPlayingPlaybackState::playing;
    } else if (state == OrvPlayerState::paused || state == OrvPlayerState::readyToPlay ||
               (state == OrvPlayerState::error && player_ && player_->isPreparedToPlay())) {
        shown = platform::NowPlayingPlaybackState::paused;
    }
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(shown);
    if (auto d = lockedDelegate()) d->layerStateChanged(*this, state);
}

platform::RepeatingTimer& OrvPlayerLayer::ensureTimer() {
    if (!timer_ || !timer_->isValid()) {
        QPointer<OrvPlayerLayer> self(this);
        timer_ = std::make_unique<platform::RepeatingTimer>(kTimerIntervalSeconds, [self] {
            if (self) self->playerTimerAction();
        });
    }
    return *timer_;
}

void OrvPlayerLayer::stopTimer() {
    if (timer_) timer_->pause();
}

void OrvPlayerLayer::playerTimerAction() {
    if (!player_ || !player_->isPreparedToPlay()) return;
    auto player = player_;  // the host's callback may change players
    if (auto d = lockedDelegate())
        d->layerTimeChanged(*this, player->currentPlaybackTime(), player->duration());
    if (player->playbackState() == MediaPlaybackState::playing &&
        player->loadState() == MediaLoadState::playable && state_ == OrvPlayerState::buffering)
        setState(OrvPlayerState::bufferFinished);
    if (player->isPlaying()) {
        auto& center = NowPlayingInfoCenter::defaultCenter();
        if (!center.updateEntry(NowPlayingKey::kElapsedPlaybackTime, player->currentPlaybackTime()))
            center.setNowPlayingInfo(std::nullopt);
    }
}

void OrvPlayerLayer::publishNowPlaying() {
    if (!player_) return;
    auto& center = NowPlayingInfoCenter::defaultCenter();
    platform::NowPlayingInfo info = center.nowPlayingInfo().value_or(platform::NowPlayingInfo{});
    info[NowPlayingKey::kPlaybackDuration] = player_->duration();
    // A rate kept from the file before plays on in this one.
    info[NowPlayingKey::kPlaybackRate] = double(player_->playbackRate());
    std::vector<platform::MediaSelectionOptionGroup> groups;
    std::vector<platform::MediaSelectionOption> current;
    for (const auto& track : player_->tracks(MediaType::audio)) {
        auto language = track->language();
        if (!language) continue;
        platform::MediaSelectionOption option;
        option.type = platform::MediaSelectionOptionType::audible;
        option.languageTag = *language;
        option.displayName = track->name();
        option.identifier = track->name();
        groups.push_back({{option}, std::nullopt, false});
        if (track->isEnabled()) current.push_back(option);
    }
    if (!groups.empty())
        RemoteCommandCenter::shared().setEnabled(RemoteCommand::enableLanguageOption, true);
    info[NowPlayingKey::kAvailableLanguageOptions] = groups;
    info[NowPlayingKey::kCurrentLanguageOptions] = current;
    center.setNowPlayingInfo(std::move(info));
}

// --- remote commands ---

void OrvPlayerLayer::registerRemoteCommands() {
    auto& center = RemoteCommandCenter::shared();
    QPointer<OrvPlayerLayer> self(this);
    for (RemoteCommand command :
         {RemoteCommand::play, RemoteCommand::pause, RemoteCommand::togglePlayPause,
          RemoteCommand::seekForward, RemoteCommand::seekBackward,
          RemoteCommand::changePlaybackRate, RemoteCommand::changePlaybackPosition,
          RemoteCommand::enableLanguageOption}) {
        auto token = center.addTarget(command, [self](const platform::RemoteCommandEvent& e) {
            return self ? self->remoteCommandAction(e) : RemoteCommandHandlerStatus::noSuchContent;
        });
        remoteTargets_.emplace_back(command, token);
    }
}

void OrvPlayerLayer::unregisterRemoteCommands() {
    auto& center = RemoteCommandCenter::shared();
    for (auto& [command, token] : remoteTargets_) center.removeTarget(command, token);
    remoteTargets_.clear();
}

RemoteCommandHandlerStatus OrvPlayerLayer::remoteCommandAction(
    const platform::RemoteCommandEvent& event) {
    if (!player_) return RemoteCommandHandlerStatus::noSuchContent;
    if (remoteRoute_ && remoteRoute_(event)) {
        if (event.command == RemoteCommand::changePlaybackRate)
            NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kPlaybackRate,
                                                              double(player_->playbackRate()));
        return RemoteCommandHandlerStatus::success;
    }
    const bool seekedAutoPlay = options_ ? options_->isSeekedAutoPlay : false;
    switch (event.command) {
        case RemoteCommand::changePlaybackPosition:
            seek(event.positionTime, seekedAutoPlay);
            break;
        case RemoteCommand::changePlaybackRate:
            setPlaybackRate(event.playbackRate);
            break;
        case RemoteCommand::enableLanguageOption:
            if (event.languageOption &&
                event.languageOption->type == platform::MediaSelectionOptionType::audible) {
                for (const auto& track : player_->tracks(MediaType::audio)) {
                    if (track->name() == event.languageOption->displayName) {
                        player_->select(track);
                        break;
                    }
                }
            }
            break;
        case RemoteCommand::play:
            play();
            break;
        case RemoteCommand::pause:
            pause();
            break;
        case RemoteCommand::togglePlayPause:
            if (isPlayingState(state_)) {
                pause();
            } else {
                play();
            }
            break;
        case RemoteCommand::seekForward:
        case RemoteCommand::seekBackward: {
            const double step = player_->duration() * kRemoteSeekFraction;
            const double sign = event.command == RemoteCommand::seekForward ? 1.0 : -1.0;
            seek(std::max(0.0, player_->currentPlaybackTime() + sign * step), seekedAutoPlay);
            break;
        }
        default:
            return RemoteCommandHandlerStatus::commandFailed;
    }
    return RemoteCommandHandlerStatus::success;
}

void OrvPlayerLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (player_ && player_->view()) player_->view()->setGeometry(rect());
}

}  // namespace zv

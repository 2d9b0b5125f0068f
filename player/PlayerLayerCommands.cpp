/*
 * Applies sound, rate, display-mode and remote commands to whichever player the session holds when
 * the call comes in. With no player, the setters have nothing to change and the getters fall back
 * to fixed answers. Play, pause and seek go through the session so that its state follows, while
 * volume, mute, rate and track choice go straight to the player. A display mode is written into
 * the session's shared options, and the player is then told to look at them again.
 */
#include "player/PlayerLayerCommands.h"

#include <algorithm>
#include <cmath>

#include "engine/model/MediaPlayerTrack.h"
#include "player/PlayerDesktopBridge.h"
#include "player/PlayerSession.h"

namespace zv {

using platform::RemoteCommand;
using platform::RemoteCommandHandlerStatus;

namespace {
void applyDisplayMode(OrvOptions& options, PlayerDisplayMode mode) {
    using Mode = PlayerDisplayMode;
    options.displayFromFilm = false;
    // Sphere and vr share one display value, and stereoPerEye alone tells them apart: sphere gives
    // vr with false, vr gives vr with true. displayMode() reads the pair back, so the two must
    // change together.
    options.display = mode == Mode::plane   ? DisplayEnum::plane
                      : mode == Mode::vrBox ? DisplayEnum::vrBox
                                            : DisplayEnum::vr;
    options.stereoPerEye = mode == Mode::vr || mode == Mode::vrBox;
}
}  // namespace

PlayerLayerCommands::PlayerLayerCommands(PlayerSession& session, PlayerDesktopBridge& desktop,
                                         SoundChanged soundChanged, RateChanged rateChanged)
    : session_(session),
      desktop_(desktop),
      soundChanged_(std::move(soundChanged)),
      rateChanged_(std::move(rateChanged)) {}

// --- volume, mute, rate ---

void PlayerLayerCommands::setPlaybackVolume(float volume) {
    const auto& player = session_.player();
    if (!player) return;
    player->setPlaybackVolume(volume);
    // Listeners get the values read back from the player, not the argument, so they hear what it
    // really holds.
    soundChanged_(player->playbackVolume(), player->isMuted());
}

void PlayerLayerCommands::setMuted(bool muted) {
    const auto& player = session_.player();
    if (!player) return;
    player->setMuted(muted);
    soundChanged_(player->playbackVolume(), player->isMuted());
}

void PlayerLayerCommands::setPlaybackRate(float rate) {
    const auto& player = session_.player();
    // The check must come before the clamp, because std::clamp passes NaN through. Infinity is
    // dropped too, not turned into the maximum.
    if (!player || !std::isfinite(rate)) return;
    // A request for 10 becomes 4.0 and one for 0 becomes 0.25, so a rate of zero does not pause
    // the film here.
    player->setPlaybackRate(std::clamp(rate, kMinimumRate, kMaximumRate));
    // The desktop's media controls show the rate the film plays at, whoever changed it.
    desktop_.setRate(player->playbackRate());
    rateChanged_(player->playbackRate());
}

float PlayerLayerCommands::playbackVolume() const {
    return session_.player() ? session_.player()->playbackVolume() : 1.0f;
}

bool PlayerLayerCommands::isMuted() const {
    return session_.player() && session_.player()->isMuted();
}

std::optional<double> PlayerLayerCommands::playbackPosition() const {
    const auto& player = session_.player();
    // Nullopt keeps "nothing opened yet" apart from a film standing at 0 seconds.
    if (!player || !player->isPreparedToPlay()) return std::nullopt;
    return player->currentPlaybackTime();
}

// --- display mode ---

void PlayerLayerCommands::setDisplayMode(PlayerDisplayMode mode) {
    // Stored before the options check, so a mode picked with nothing open still reaches the next
    // film through applyDisplayPick().
    displayPick_ = mode;
    if (!session_.options()) return;
    applyDisplayMode(*session_.options(), mode);
    // Our own player's view follows at once (also while paused); the system player draws flat
    // whatever the mode.
    if (session_.player()) session_.player()->displayModeChanged();
}

// Call this before the options go to PlayerSession::set(), which chooses the player type from
// their display value.
void PlayerLayerCommands::applyDisplayPick(OrvOptions* options) const {
    if (options && displayPick_) applyDisplayMode(*options, *displayPick_);
}

bool PlayerLayerCommands::zoomView(int steps) {
    return session_.player() && session_.player()->zoomView(steps);
}

PlayerDisplayMode PlayerLayerCommands::displayMode() const {
    const auto& options = session_.options();
    if (!options) return PlayerDisplayMode::plane;
    switch (options->display.load()) {
        case DisplayEnum::plane:
            return PlayerDisplayMode::plane;
        case DisplayEnum::vrBox:
            return PlayerDisplayMode::vrBox;
        case DisplayEnum::vr:
            break;
    }
    return options->stereoPerEye.load() ? PlayerDisplayMode::vr : PlayerDisplayMode::sphere;
}

// --- remote commands ---

RemoteCommandHandlerStatus PlayerLayerCommands::remoteCommandAction(
    const platform::RemoteCommandEvent& event) {
    // A copy, not a reference: the route or the session may replace the player during the command,
    // and this one is still used afterwards.
    const auto player = session_.player();
    if (!player) return RemoteCommandHandlerStatus::noSuchContent;
    if (remoteRoute_ && remoteRoute_(event)) {
        // The route may have changed the rate without setPlaybackRate(), which would have told the
        // desktop itself.
        if (event.command == RemoteCommand::changePlaybackRate)
            desktop_.setRate(player->playbackRate());
        return RemoteCommandHandlerStatus::success;
    }
    const auto& options = session_.options();
    const bool seekedAutoPlay = options ? options->isSeekedAutoPlay : false;
    switch (event.command) {
        case RemoteCommand::changePlaybackPosition:
            session_.seek(event.positionTime, seekedAutoPlay);
            break;
        case RemoteCommand::changePlaybackRate:
            setPlaybackRate(event.playbackRate);
            break;
        case RemoteCommand::enableLanguageOption:
            if (event.languageOption &&
                event.languageOption->type == platform::MediaSelectionOptionType::audible) {
                for (const auto& track : player->tracks(MediaType::audio)) {
                    // The first audio track of that name wins. No match changes nothing and still
                    // counts as success.
                    if (track->name() == event.languageOption->displayName) {
                        player->select(track);
                        break;
                    }
                }
            }
            break;
        case RemoteCommand::play:
            session_.play();
            break;
        case RemoteCommand::pause:
            session_.pause();
            break;
        case RemoteCommand::togglePlayPause:
            if (isPlayingState(session_.state())) {
                session_.pause();
            } else {
                session_.play();
            }
            break;
        case RemoteCommand::seekForward:
        case RemoteCommand::seekBackward: {
            // One hundredth of the duration: 72 seconds in a two-hour film of 7200.
            const double step = player->duration() * kRemoteSeekFraction;
            const double sign = event.command == RemoteCommand::seekForward ? 1.0 : -1.0;
            // Stepping back 72 seconds from second 10 would give -62, so it lands on 0.
            session_.seek(std::max(0.0, player->currentPlaybackTime() + sign * step),
                          seekedAutoPlay);
            break;
        }
        default:
            return RemoteCommandHandlerStatus::commandFailed;
    }
    return RemoteCommandHandlerStatus::success;
}

}  // namespace zv

/*
 * Connects one player layer to the process-wide remote command and now-playing centers. Commands
 * flow in through registered targets to a single handler; playback state, times, rate and audio
 * languages flow out. publish writes the player's full set of entries, while setElapsed, tick and
 * setRate touch single entries afterwards. The now-playing information lives in the shared center
 * and not in the bridge, so every method reads or changes it there.
 */
#include "player/PlayerDesktopBridge.h"

#include "engine/model/MediaPlayerTrack.h"
#include "platform/desktop/KeepDisplayAwake.h"
#include "platform/desktop/MprisService.h"
#include "platform/desktop/NowPlayingInfoCenter.h"

namespace zv {

using platform::NowPlayingInfoCenter;
using platform::RemoteCommand;
using platform::RemoteCommandCenter;
using platform::RemoteCommandHandlerStatus;
namespace NowPlayingKey = platform::NowPlayingKey;

PlayerDesktopBridge::PlayerDesktopBridge(CommandHandler handler)
    : handler_(std::make_shared<CommandHandler>(std::move(handler))) {
    // The desktop's media controls reach the layer through the remote commands.
    platform::MprisService::shared();
    auto& center = RemoteCommandCenter::shared();
    // The targets hold the handler weakly, so the bridge's own pointer decides how long it lives.
    // After that pointer is gone, lock gives null and the command answers noSuchContent; during a
    // call, the locked pointer keeps the handler alive.
    std::weak_ptr<CommandHandler> weak = handler_;
    for (RemoteCommand command :
         {RemoteCommand::play, RemoteCommand::pause, RemoteCommand::togglePlayPause,
          RemoteCommand::seekForward, RemoteCommand::seekBackward,
          RemoteCommand::changePlaybackRate, RemoteCommand::changePlaybackPosition,
          RemoteCommand::enableLanguageOption}) {
        auto token = center.addTarget(command, [weak](const platform::RemoteCommandEvent& e) {
            auto target = weak.lock();
            return target && *target ? (*target)(e) : RemoteCommandHandlerStatus::noSuchContent;
        });
        // Removal needs the command as well as its token, so they are stored as a pair.
        targets_.emplace_back(command, token);
    }
}

PlayerDesktopBridge::~PlayerDesktopBridge() {
    // Every target goes, the language command's too: a target left behind would call into a
    // destroyed layer.
    auto& center = RemoteCommandCenter::shared();
    for (auto& [command, token] : targets_) center.removeTarget(command, token);
    targets_.clear();
}

void PlayerDesktopBridge::keepAwake(bool awake) { platform::KeepDisplayAwake::set(awake); }

void PlayerDesktopBridge::showState(OrvPlayerState state, bool stoppedAtPicture) {
    // The desktop's media controls show playing / paused / stopped. Media that failed after it
    // opened (a file cut short, a read error part way) stands at its last picture with play
    // offered: paused there. Desktop clients show no position for a stopped player.
    auto shown = platform::NowPlayingPlaybackState::stopped;
    // Buffering counts as playing here. An error with stoppedAtPicture true shows paused, with
    // false stopped; notSetURL and playedToTheEnd keep the stopped default.
    if (isPlayingState(state)) {
        shown = platform::NowPlayingPlaybackState::playing;
    } else if (state == OrvPlayerState::paused || state == OrvPlayerState::readyToPlay ||
               (state == OrvPlayerState::error && stoppedAtPicture)) {
        shown = platform::NowPlayingPlaybackState::paused;
    }
    NowPlayingInfoCenter::defaultCenter().setPlaybackState(shown);
}

void PlayerDesktopBridge::publish(MediaPlayerProtocol& player) {
    auto& center = NowPlayingInfoCenter::defaultCenter();
    // Starts from a copy of what is already published, so that entries this method does not write
    // survive; with nothing published it starts empty.
    platform::NowPlayingInfo info = center.nowPlayingInfo().value_or(platform::NowPlayingInfo{});
    info[NowPlayingKey::kPlaybackDuration] = player.duration();
    // A rate kept from the file before plays on in this one.
    info[NowPlayingKey::kPlaybackRate] = double(player.playbackRate());
    std::vector<platform::MediaSelectionOptionGroup> groups;
    std::vector<platform::MediaSelectionOption> current;
    for (const auto& track : player.tracks(MediaType::audio)) {
        auto language = track->language();
        // A track without a language has no tag to offer and is left out of both lists.
        if (!language) continue;
        platform::MediaSelectionOption option;
        option.type = platform::MediaSelectionOptionType::audible;
        option.languageTag = *language;
        option.displayName = track->name();
        option.identifier = track->name();
        // Each track forms a group of its own: two audio tracks tagged en and de give two groups
        // with one option each. Enabled ones also go into the current list.
        groups.push_back({{option}, std::nullopt, false});
        if (track->isEnabled()) current.push_back(option);
    }
    if (!groups.empty())
        RemoteCommandCenter::shared().setEnabled(RemoteCommand::enableLanguageOption, true);
    // Written even when empty, so the lists of earlier media do not stay behind.
    info[NowPlayingKey::kAvailableLanguageOptions] = groups;
    info[NowPlayingKey::kCurrentLanguageOptions] = current;
    center.setNowPlayingInfo(std::move(info));
}

void PlayerDesktopBridge::setElapsed(double seconds) {
    NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kElapsedPlaybackTime, seconds);
}

void PlayerDesktopBridge::elapsedJumped(double seconds) {
    NowPlayingInfoCenter::defaultCenter().elapsedTimeJumped(seconds);
}

void PlayerDesktopBridge::tick(MediaPlayerProtocol& player) {
    auto& center = NowPlayingInfoCenter::defaultCenter();
    // When the update answers false, the whole information is cleared. setElapsed and setRate
    // ignore that answer.
    if (!center.updateEntry(NowPlayingKey::kElapsedPlaybackTime, player.currentPlaybackTime()))
        center.setNowPlayingInfo(std::nullopt);
}

void PlayerDesktopBridge::setRate(float rate) {
    // Widened to double as in publish, so the entry keeps one value type.
    NowPlayingInfoCenter::defaultCenter().updateEntry(NowPlayingKey::kPlaybackRate, double(rate));
}

// Drops the information only; the playback state set by showState is not touched here.
void PlayerDesktopBridge::clear() {
    NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
}

}  // namespace zv

#pragma once
// The process-wide remote media commands (play, pause, toggle, seek forward/backward, rate,
// position, language, next/previous track). Hosts add themselves as targets; a command sent by
// the desktop (MprisService) goes to its targets, most recent first, and the first answer
// other than "no such content" wins.
//
// Threads: targets are added, removed and commands dispatched on the main thread; the table is
// guarded by `mutex_` anyway, and handlers run without the lock.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/desktop/NowPlayingInfoCenter.h"

namespace zv::platform {

enum class RemoteCommand {
    play,
    pause,
    togglePlayPause,
    seekForward,
    seekBackward,
    changePlaybackRate,
    changePlaybackPosition,
    enableLanguageOption,
    nextTrack,
    previousTrack,
};

// Handler answers. The numbers are fixed: callers compare and store them.
enum class RemoteCommandHandlerStatus : int {
    success = 0,
    noSuchContent = 100,
    noActionableNowPlayingItem = 110,
    commandFailed = 200,
};

struct RemoteCommandEvent {
    RemoteCommand command = RemoteCommand::play;
    double positionTime = 0;                             // changePlaybackPosition: seconds
    float playbackRate = 1.0;                            // changePlaybackRate
    std::optional<MediaSelectionOption> languageOption;  // enableLanguageOption
};

class RemoteCommandCenter {
  public:
    using Handler = std::function<RemoteCommandHandlerStatus(const RemoteCommandEvent&)>;
    using TargetToken = uint64_t;

    static RemoteCommandCenter& shared();

    RemoteCommandCenter() = default;
    RemoteCommandCenter(const RemoteCommandCenter&) = delete;
    RemoteCommandCenter& operator=(const RemoteCommandCenter&) = delete;

    TargetToken addTarget(RemoteCommand command, Handler handler);
    void removeTarget(RemoteCommand command, TargetToken token);

    // Commands are enabled by default; a disabled one is not offered to the desktop.
    bool isEnabled(RemoteCommand command) const;
    void setEnabled(RemoteCommand command, bool enabled);
    // Enabled and at least one target.
    bool isAvailable(RemoteCommand command) const;

    // Runs the targets of event.command; noActionableNowPlayingItem when disabled or without
    // targets.
    RemoteCommandHandlerStatus dispatch(const RemoteCommandEvent& event);

  private:
    struct Target {
        TargetToken token;
        Handler handler;
    };
    mutable std::mutex mutex_;  // guards the fields below
    std::map<RemoteCommand, std::vector<Target>> targets_;
    std::map<RemoteCommand, bool> disabled_;
    TargetToken nextToken_ = 1;
};

}  // namespace zv::platform

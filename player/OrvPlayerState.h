#pragma once
// The player layer's user-facing state. Buffering and bufferFinished both count as playing.
#include <optional>
#include <string>

namespace zv {

enum class OrvPlayerState : int {
    notSetURL = 0,       // nothing loaded, loaded without auto-play, or reset
    readyToPlay = 1,     // the player has opened the media
    buffering = 2,       // playing is wanted but data is short
    bufferFinished = 3,  // playing with enough data
    paused = 4,          // paused by the user
    playedToTheEnd = 5,  // the media ended
    error = 6,           // the player failed and no fallback applied
};

inline std::optional<OrvPlayerState> orvPlayerState(int value) {
    if (value < 0 || value > 6) return std::nullopt;
    return OrvPlayerState(value);
}

inline bool isPlayingState(OrvPlayerState state) {
    return state == OrvPlayerState::buffering || state == OrvPlayerState::bufferFinished;
}

// The case name.
std::string description(OrvPlayerState state);

}  // namespace zv

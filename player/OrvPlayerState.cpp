/*
 * Turns a layer state into its case name.
 */
#include "player/OrvPlayerState.h"

namespace zv {

std::string description(OrvPlayerState state) {
    switch (state) {
        case OrvPlayerState::notSetURL:
            return "notSetURL";
        case OrvPlayerState::readyToPlay:
            return "readyToPlay";
        case OrvPlayerState::buffering:
            return "buffering";
        case OrvPlayerState::bufferFinished:
            return "bufferFinished";
        case OrvPlayerState::paused:
            return "paused";
        case OrvPlayerState::playedToTheEnd:
            return "playedToTheEnd";
        case OrvPlayerState::error:
            return "error";
    }
    // Reached only by a value outside the enumeration, such as a cast 7; without a default label,
    // compilers can warn about an unhandled case.
    return "";
}

}  // namespace zv

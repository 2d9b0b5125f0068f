/*
 * Maps a player name to the manager's first and second player types, checking the name before it
 * touches any shared state.
 */
#include "sysplayer/SystemPlayerChoice.h"

#include "player/OrvMEPlayer.h"
#include "player/OrvPlayerManager.h"
#include "sysplayer/OrvAVPlayer.h"

namespace zv {

bool selectPlayerTypes(std::string_view choice) {
    const bool system = choice == "system";
    if (!system && choice != "engine") return false;
    OrvMEPlayer::registerPlayerType();
    OrvAVPlayer::registerPlayerType();
    OrvPlayerManager::setFirstPlayerType(system ? OrvPlayerManager::kOrvAVPlayer
                                                : OrvPlayerManager::kOrvMEPlayer);
    // Set for both choices: "system" gives OrvAVPlayer then OrvMEPlayer, while "engine" gives
    // OrvMEPlayer twice, replacing any second type set earlier.
    OrvPlayerManager::setSecondPlayerType(OrvPlayerManager::kOrvMEPlayer);
    return true;
}

}  // namespace zv

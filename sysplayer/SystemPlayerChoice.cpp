#include "sysplayer/SystemPlayerChoice.h"

#include "engine/player/OrvMEPlayer.h"
#include "engine/player/OrvPlayerManager.h"
#include "sysplayer/OrvAVPlayer.h"

namespace zv {

bool selectPlayerTypes(std::string_view choice) {
    const bool system = choice == "system";
    if (!system && choice != "engine") return false;
    OrvMEPlayer::registerPlayerType();
    OrvAVPlayer::registerPlayerType();
    OrvPlayerManager::setFirstPlayerType(system ? OrvPlayerManager::kOrvAVPlayer
                                                : OrvPlayerManager::kOrvMEPlayer);
    OrvPlayerManager::setSecondPlayerType(OrvPlayerManager::kOrvMEPlayer);
    return true;
}

}  // namespace zv

/*
 * Holds one process-wide player name, checked when it is set and turned into registered player
 * types when it is applied; until a name is set, it is "engine".
 */
#include "app/PlayerChoice.h"

#include "player/OrvMEPlayer.h"
#include "player/OrvPlayerManager.h"
#ifdef ZV_HAVE_SYSPLAYER
#include "sysplayer/SystemPlayerChoice.h"
#endif

namespace zv {

namespace {
std::string& stored() {
    static std::string choice = "engine";  // main thread only
    return choice;
}
}  // namespace

bool setPlayerChoice(std::string_view choice) {
    if (choice != "engine" && choice != "system") return false;
#ifndef ZV_HAVE_SYSPLAYER
    if (choice == "system") return false;
#endif
    stored() = std::string(choice);
    return true;
}

std::string playerChoice() { return stored(); }

void applyPlayerChoice() {
#ifdef ZV_HAVE_SYSPLAYER
    // A true result means the types are already set; otherwise the engine is registered below as
    // both first and second player.
    if (selectPlayerTypes(stored())) return;
#endif
    OrvMEPlayer::registerPlayerType();
    OrvPlayerManager::setFirstPlayerType(OrvPlayerManager::kOrvMEPlayer);
    OrvPlayerManager::setSecondPlayerType(std::string(OrvPlayerManager::kOrvMEPlayer));
}

}  // namespace zv

#pragma once
// Which player the movie window plays with, chosen once on the command line (--player):
// "engine", our own engine for both player types (the default), or "system", GStreamer's playbin
// first and our engine for what it refuses. The movie window applies the choice each time it
// sets the engine's defaults, so the choice holds for every movie.
#include <string>
#include <string_view>

namespace zv {

// Stores the choice; false (nothing changed) for an unknown name or for "system" in a build
// without the second player.
bool setPlayerChoice(std::string_view choice);
std::string playerChoice();
// Registers the player types and sets the first and second types for the stored choice.
void applyPlayerChoice();

}  // namespace zv

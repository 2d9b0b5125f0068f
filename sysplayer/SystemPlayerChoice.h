#pragma once
// The viewer's choice of player: "engine" (our own, as the movie window sets it) or "system"
// (GStreamer's playbin first, our engine for what it refuses, such as music without a picture).
#include <string_view>

namespace zv {

// Registers both player types and sets the process-wide first and second player types for the
// choice. False, and nothing changed, for a name that is neither "engine" nor "system".
bool selectPlayerTypes(std::string_view choice);

}  // namespace zv

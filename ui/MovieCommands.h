#pragma once
// The movie window's command table: its commands (entries and handlers) and its default keys.
// See CommandTable for how to add one. The keys here are the only key handling of the movie
// window; MacVideoPlayerView hands every key press to the table, and its buttons, the wheel's
// gestures and the desktop's volume run the same commands by name.
//
// Threads: main thread only.
#include <vector>

#include "ui/CommandTable.h"

namespace zv {

class MacVideoPlayerView;

// "movie": the section a user's input.conf line may name for this window kind.
inline const char* const kMovieSection = "movie";

const std::vector<CommandTable::Entry<MacVideoPlayerView>>& movieCommands();
// The movie window's keys before the user's input.conf, in its form.
const QString& movieDefaultKeys();

}  // namespace zv

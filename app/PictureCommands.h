#pragma once
// The picture window's command table: its commands (entries and handlers) and its default keys.
// See CommandTable (ui/) for how to add one. The keys here are the only key handling of the
// picture window; PictureController hands every key press to the table, and the title bar's
// buttons run the same commands by name.
//
// Threads: main thread only.
#include <QString>
#include <vector>

#include "ui/CommandTable.h"

namespace zv {

class PictureController;

// "picture": the section a user's input.conf line may name for this window kind.
inline const char* const kPictureSection = "picture";

const std::vector<CommandTable::Entry<PictureController>>& pictureCommands();
// The picture window's keys before the user's input.conf, in its form.
const QString& pictureDefaultKeys();

}  // namespace zv

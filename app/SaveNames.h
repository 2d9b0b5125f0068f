#pragma once
#include <QString>

namespace zv {

// The name a save panel proposes for a copy of `fileName` (a file name or a path, or a window
// titled with one): the file's name without its extension (everything before the last "."),
// then "." and `extension`, or nothing more when `extension` is empty.
QString defaultSaveName(const QString& fileName, const QString& extension);

}  // namespace zv

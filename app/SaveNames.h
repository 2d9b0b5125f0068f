#pragma once
#include <QString>

namespace zv {

// The name a save panel proposes for a window titled `title`: the title without its last eight
// characters (the kind letter and extension of names like "holiday_f.mp4" and a little more),
// followed by "." and `extension`. Titles of eight characters or fewer give the whole title
// without its extension.
QString defaultSaveName(const QString& title, const QString& extension);

}  // namespace zv

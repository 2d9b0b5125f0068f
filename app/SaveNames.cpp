#include "app/SaveNames.h"

namespace zv {

namespace {
// The characters a save name drops from the end of the window title.
constexpr qsizetype kDroppedTitleCharacters = 8;
}  // namespace

QString defaultSaveName(const QString& title, const QString& extension) {
    QString stem;
    if (title.size() > kDroppedTitleCharacters) {
        stem = title.left(title.size() - kDroppedTitleCharacters);
    } else {
        const qsizetype dot = title.lastIndexOf(u'.');
        stem = dot > 0 ? title.left(dot) : title;
    }
    return stem + u'.' + extension;
}

}  // namespace zv

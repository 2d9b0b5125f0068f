#include "app/SaveNames.h"

#include <QFileInfo>

namespace zv {

QString defaultSaveName(const QString& fileName, const QString& extension) {
    const QFileInfo file(fileName);
    // A name that is all extension (".mp4") keeps it as its stem.
    QString stem = file.completeBaseName();
    if (stem.isEmpty()) stem = file.fileName();
    return extension.isEmpty() ? stem : stem + u'.' + extension;
}

}  // namespace zv

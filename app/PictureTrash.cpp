#include "app/PictureTrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/Translations.h"
#include "platform/dispatch/Log.h"

namespace zv {

std::variant<PictureTrash::Trashed, QString> PictureTrash::moveToTrash(const QString& path) {
    const QString original = QFileInfo(path).absoluteFilePath();
    QFile file(original);
    if (!file.exists()) return localized("Trash.gone");
    if (!file.moveToTrash()) {
        // Qt's own reason is often empty here; the file is where it was either way.
        const QString reason = file.errorString();
        return reason.isEmpty() || file.error() == QFileDevice::NoError
                   ? localized("Trash.unavailable")
                   : reason;
    }
    // After the move the file's name is its place in the trash.
    platform::logMessage("app", ("trashed " + original + " to " + file.fileName()).toStdString());
    return Trashed{original, file.fileName()};
}

QString PictureTrash::infoOf(const QString& inTrash) {
    const QFileInfo file(inTrash);
    // <trash>/files/<name> -> <trash>/info/<name>.trashinfo
    const QDir trash = QFileInfo(file.absolutePath()).dir();
    return trash.absoluteFilePath(QStringLiteral("info/") + file.fileName() +
                                  QStringLiteral(".trashinfo"));
}

std::optional<QString> PictureTrash::putBack(const Trashed& trashed) {
    if (QFileInfo::exists(trashed.original) || QFileInfo(trashed.original).isSymLink())
        return localized("Trash.placeTaken");
    if (!QFileInfo::exists(trashed.inTrash)) return localized("Trash.notInTrash");
    if (!QDir().mkpath(QFileInfo(trashed.original).absolutePath()))
        return localized("Trash.folderGone");
    const QByteArray from = QFile::encodeName(trashed.inTrash);
    const QByteArray to = QFile::encodeName(trashed.original);
    if (std::rename(from.constData(), to.constData()) != 0) {
        // Another disk (the home trash for a file elsewhere): copied back, then let go of.
        if (errno != EXDEV) return QString::fromLocal8Bit(std::strerror(errno));
        if (!QFile::copy(trashed.inTrash, trashed.original)) return localized("Trash.copyFailed");
        QFile::remove(trashed.inTrash);
    }
    QFile::remove(infoOf(trashed.inTrash));
    return std::nullopt;
}

std::optional<QString> PictureTrash::deleteForGood(const QString& path) {
    QFile file(path);
    if (!file.exists()) return localized("Trash.gone");
    if (!file.remove()) return file.errorString();
    return std::nullopt;
}

}  // namespace zv

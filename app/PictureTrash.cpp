#include "app/PictureTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/Translations.h"
#include "platform/dispatch/Log.h"

namespace zv {

namespace {

// Names tried in a trash before giving up ("name", "name.2.ext", ...): a trash rarely holds more
// files of one name.
constexpr int kMaxTrashNames = 1000;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

std::optional<struct stat> statOf(const QString& path, bool followLinks = true) {
    struct stat st {};
    const int r = followLinks ? ::stat(native(path).constData(), &st)
                              : ::lstat(native(path).constData(), &st);
    if (r != 0) return std::nullopt;
    return st;
}

// A trash folder with its files/ and info/, made (private to the user) when missing.
bool makeTrash(const QString& trash) {
    for (const QString& sub : {QString(), QStringLiteral("/files"), QStringLiteral("/info")}) {
        const QString path = trash + sub;
        if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST) return false;
        const auto st = statOf(path, false);
        if (!st || !S_ISDIR(st->st_mode)) return false;
    }
    return true;
}

// The top of the mount `path` lies on.
QString topOf(const QString& path, dev_t device) {
    QString top = QFileInfo(path).absolutePath();
    for (;;) {
        const QString up = QFileInfo(top).absolutePath();
        if (up == top) return top;
        const auto st = statOf(up);
        if (!st || st->st_dev != device) return top;
        top = up;
    }
}

// Where a file on `device` goes: the home trash when it is on the home trash's disk, else the
// trash at the top of its own disk ($top/.Trash/$uid in a shared, sticky .Trash, or
// $top/.Trash-$uid). Empty when there is none it may use.
QString trashFor(const QString& path, dev_t device) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        // The disk the home trash is (or would be) on: that of its nearest folder there now.
        QString at = data;
        std::optional<struct stat> st;
        while (!(st = statOf(at)) && QFileInfo(at).absolutePath() != at)
            at = QFileInfo(at).absolutePath();
        if (st && st->st_dev == device) {
            // Its own disk's trash is the home trash: that one or none.
            const QString home = data + QStringLiteral("/Trash");
            return QDir().mkpath(data) && makeTrash(home) ? home : QString();
        }
    }
    const QString top = topOf(path, device);
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    if (const auto st = statOf(shared, false);
        st && S_ISDIR(st->st_mode) && (st->st_mode & S_ISVTX)) {
        const QString mine = shared + u'/' + uid;
        if (makeTrash(mine)) return mine;
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    return makeTrash(own) ? own : QString();
}

}  // namespace

std::variant<PictureTrash::Trashed, QString> PictureTrash::moveToTrash(const QString& path) {
    const QString original = QFileInfo(path).absoluteFilePath();
    const auto st = statOf(original, false);
    if (!st) return localized("Trash.gone");
    // The folder has to let the file go: the trash is not even made otherwise.
    if (::access(native(QFileInfo(original).absolutePath()).constData(), W_OK | X_OK) != 0)
        return systemError(errno);
    const QString trash = trashFor(original, st->st_dev);
    if (trash.isEmpty()) return localized("Trash.unavailable");

    // The info file is made first, exclusively: it takes the name in the trash.
    const QFileInfo file(original);
    const QString base =
        file.completeBaseName().isEmpty() ? file.fileName() : file.completeBaseName();
    const QString suffix = file.completeBaseName().isEmpty() || file.suffix().isEmpty()
                               ? QString()
                               : u'.' + file.suffix();
    const QByteArray info =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(original, "/") +
        "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    for (int n = 1; n <= kMaxTrashNames; ++n) {
        const QString name = n == 1 ? file.fileName() : base + u'.' + QString::number(n) + suffix;
        const QString infoPath =
            trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        const QString target = trash + QStringLiteral("/files/") + name;
        const int fd = ::open(native(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return systemError(errno);
        }
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        ::close(fd);
        if (!written || statOf(target, false)) {
            ::unlink(native(infoPath).constData());
            if (!written) return localized("Trash.unavailable");
            continue;
        }
        if (::rename(native(original).constData(), native(target).constData()) != 0) {
            const int error = errno;
            ::unlink(native(infoPath).constData());
            return systemError(error);
        }
        platform::logMessage("app", ("trashed " + original + " to " + target).toStdString());
        return Trashed{original, target};
    }
    return localized("Trash.unavailable");
}

QString PictureTrash::infoOf(const QString& inTrash) {
    const QFileInfo file(inTrash);
    // <trash>/files/<name> -> <trash>/info/<name>.trashinfo
    const QDir trash = QFileInfo(file.absolutePath()).dir();
    return trash.absoluteFilePath(QStringLiteral("info/") + file.fileName() +
                                  QStringLiteral(".trashinfo"));
}

std::optional<QString> PictureTrash::putBack(const Trashed& trashed) {
    if (statOf(trashed.original, false)) return localized("Trash.placeTaken");
    if (!statOf(trashed.inTrash, false)) return localized("Trash.notInTrash");
    if (!QDir().mkpath(QFileInfo(trashed.original).absolutePath()))
        return localized("Trash.folderGone");
    // Not over a file that came meanwhile: link() refuses an existing name, where rename() would
    // replace it.
    if (::link(native(trashed.inTrash).constData(), native(trashed.original).constData()) != 0) {
        if (errno == EEXIST) return localized("Trash.placeTaken");
        if (errno != EXDEV && errno != EPERM && errno != EMLINK) return systemError(errno);
        // A trash on another disk, or one that takes no links: copied back, then let go of.
        if (!QFile::copy(trashed.inTrash, trashed.original)) return localized("Trash.copyFailed");
    }
    ::unlink(native(trashed.inTrash).constData());
    ::unlink(native(infoOf(trashed.inTrash)).constData());
    return std::nullopt;
}

std::optional<QString> PictureTrash::deleteForGood(const QString& path) {
    if (!statOf(path, false)) return localized("Trash.gone");
    if (::unlink(native(path).constData()) != 0) return systemError(errno);
    return std::nullopt;
}

}  // namespace zv

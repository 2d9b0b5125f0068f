#include "app/PictureRotation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QTransform>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/JpegOrientation.h"
#include "app/Translations.h"

namespace zv {

namespace {

// WebP's writer here encodes losslessly at this quality, and only at it.
constexpr int kWebpLosslessQuality = 100;

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// An animated PNG has its animation control chunk before the first picture data.
bool isAnimatedPng(QFile& file) {
    if (!file.seek(0)) return false;
    const QByteArray head = file.read(8);
    if (head != QByteArray("\x89PNG\r\n\x1a\n", 8)) return false;
    qint64 at = 8;
    for (;;) {
        if (!file.seek(at)) return false;
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8) return false;
        const quint32 length = (quint32(quint8(chunk[0])) << 24) |
                               (quint32(quint8(chunk[1])) << 16) |
                               (quint32(quint8(chunk[2])) << 8) | quint32(quint8(chunk[3]));
        const QByteArray type = chunk.mid(4, 4);
        if (type == "acTL") return true;
        if (type == "IDAT" || type == "IEND") return false;
        at += 12 + qint64(length);
    }
}

std::optional<QString> keepInJpeg(const QString& path, int quarterTurns) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    const QByteArray bytes = file.readAll();
    file.close();
    const auto was = JpegOrientation::read(bytes);
    if (const QString* error = std::get_if<QString>(&was)) return *error;
    JpegOrientation::Turn turn =
        JpegOrientation::turnOf(std::get<std::optional<int>>(was).value_or(1));
    // Shown turned by the tag already, then by the user: the mirror (which comes first) stays.
    turn.quarterTurns = (turn.quarterTurns + quarterTurns) % 4;
    const auto written = JpegOrientation::write(bytes, JpegOrientation::tagOf(turn));
    if (const QString* error = std::get_if<QString>(&written)) return *error;
    return PictureRotation::replaceKeepingTimes(path, std::get<QByteArray>(written));
}

std::optional<QString> keepAsLosslessCopy(const QString& path, const QByteArray& format,
                                          int quarterTurns) {
    QImageReader reader(path, format);
    // The pixels as stored, however the file asks them to be shown.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) return reader.errorString();
    // A quarter turn moves whole pixels: the format, the palette, the colour space and the texts
    // go with them.
    const QImage turned = image.transformed(QTransform().rotate(90.0 * quarterTurns));
    if (turned.isNull()) return localized("Rotation.outOfMemory");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "webp") writer.setQuality(kWebpLosslessQuality);
    if (!writer.write(turned)) return writer.errorString();
    buffer.close();
    return PictureRotation::replaceKeepingTimes(path, bytes);
}

}  // namespace

PictureRotation::Plan PictureRotation::planFor(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    Plan plan;
    plan.format = reader.format();
    // A format no reader here knows (one decoded elsewhere) is named by its suffix.
    if (plan.format.isEmpty()) plan.format = QFileInfo(path).suffix().toLower().toLatin1();
    if (plan.format == "png") {
        plan.animated = isAnimatedPng(file);
    } else if (reader.supportsAnimation()) {
        // The reader counts an animation's frames from its header.
        plan.animated = reader.imageCount() > 1;
    }
    if (plan.animated) return plan;
    if (plan.format == "jpeg")
        plan.way = Way::orientationTag;
    else if (plan.format == "png" || plan.format == "webp" || plan.format == "bmp")
        plan.way = Way::losslessCopy;
    return plan;
}

std::optional<QString> PictureRotation::keep(const QString& path, int quarterTurns) {
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    if (quarterTurns == 0) return std::nullopt;
    const Plan plan = planFor(path);
    switch (plan.way) {
        case Way::orientationTag:
            return keepInJpeg(path, quarterTurns);
        case Way::losslessCopy:
            return keepAsLosslessCopy(path, plan.format, quarterTurns);
        case Way::impossible:
            break;
    }
    return localized("Rotation.cannotWrite").arg(QString::fromLatin1(plan.format.toUpper()));
}

std::optional<QString> PictureRotation::replaceKeepingTimes(const QString& path,
                                                            const QByteArray& bytes) {
    // A link stays a link: its target is replaced.
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : info.absoluteFilePath();
    struct stat was {};
    if (::stat(QFile::encodeName(target).constData(), &was) != 0) return systemError();
    QTemporaryFile temporary(QFileInfo(target).absolutePath() + QStringLiteral("/.") +
                             QFileInfo(target).fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary.open()) return temporary.errorString();
    if (temporary.write(bytes) != bytes.size() || !temporary.flush())
        return temporary.errorString();
    const int fd = temporary.handle();
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    if (::fchmod(fd, was.st_mode & 07777) != 0 || ::futimens(fd, times) != 0 || ::fsync(fd) != 0)
        return systemError();
    temporary.close();
    if (::rename(QFile::encodeName(temporary.fileName()).constData(),
                 QFile::encodeName(target).constData()) != 0)
        return systemError();
    temporary.setAutoRemove(false);  // it is the file now
    return std::nullopt;
}

}  // namespace zv

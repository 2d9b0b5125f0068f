/*
 * Supplies the fixed strings by which desktop media controls identify the viewer and learn what it
 * can open.
 */
#include "platform/desktop/MprisRootAdaptor.h"

namespace zv::platform {

MprisRootAdaptor::MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

QString MprisRootAdaptor::identity() const { return QStringLiteral("ZorvanViewer"); }

// MPRIS expects the desktop file's base name here, without the ".desktop" suffix.
QString MprisRootAdaptor::desktopEntry() const { return QStringLiteral("zorvan-viewer"); }

// Matches MprisService::openUri(), which ignores URIs that are not local files.
QStringList MprisRootAdaptor::supportedUriSchemes() const { return {QStringLiteral("file")}; }

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    return {QStringLiteral("video/mp4"),  QStringLiteral("video/x-matroska"),
            QStringLiteral("video/webm"), QStringLiteral("audio/mpeg"),
            QStringLiteral("audio/flac"), QStringLiteral("audio/ogg")};
}

}  // namespace zv::platform

/*
 * Turns the picture a controller shows into a PNG file at a path picked in a panel. Everything
 * needed from the controller is read before the panel opens; the panel's callback then applies the
 * rotation and hands the image to the writer, which encodes it fully in memory before opening the
 * destination. Failures come back as return values, and only the callback turns them into a
 * message.
 */
#include "app/PictureSave.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QPointer>
#include <QSaveFile>
#include <QTransform>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/FilePanels.h"
#include "app/ImagePyramid.h"
#include "app/PictureController.h"
#include "app/SaveNames.h"
#include "app/Translations.h"

namespace zv {

std::variant<QByteArray, NSImageExtensionError> PictureSave::pngData(const QImage& picture) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (picture.isNull() || !writer.write(picture) || data.isEmpty())
        return NSImageExtensionError::unwrappingPNGRepresentationFailed;
    return data;
}

bool PictureSave::writePng(const QImage& picture, const QString& path) {
    auto png = pngData(picture);
    if (!std::holds_alternative<QByteArray>(png)) return false;
    const QByteArray& data = std::get<QByteArray>(png);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A short write counts as failure: cancelling first makes the commit discard the data instead
    // of replacing the destination.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        file.commit();  // removes the temporary file
        return false;
    }
    return file.commit();
}

void PictureSave::start(PictureController* controller) {
    if (!controller || !controller->nsImage()) return;
    AppWindow* window = AppDelegate::shared().window();
    const QString title = window ? window->windowTitle() : QString();
    const QString name = defaultSaveName(title, QStringLiteral("png"));
    auto picture = controller->fullPicture();
    if (!picture) {
        // Saving the reduced copy would pass a smaller picture off as the picture.
        Dialog::showMessage(
            localized("Save.fullSizeGone").arg(QFileInfo(controller->url()).fileName()));
        return;
    }
    const QString folder = QFileInfo(controller->url()).absolutePath();
    // Turned as it is shown.
    const int turns = controller->quarterTurns();
    // The callback captures the picture and its turns by value and never touches the controller,
    // because it can run after this function has returned.
    FilePanels::chooseSaveUrlAsync(
        window, name, QStringLiteral("png"), folder, [picture, turns](const QString& path) {
            // An empty path ends the save silently, with no file and no message.
            if (path.isEmpty()) return;
            // With 3 turns the angle is 270 degrees clockwise, so 4000 x 3000 becomes 3000 x 4000;
            // 0 turns skips the transform.
            const QImage image =
                turns ? picture->full().transformed(QTransform().rotate(90.0 * turns))
                      : picture->full();
            // The message names the file written, which the person may have named otherwise.
            if (writePng(image, path))
                Dialog::showMessage(QFileInfo(path).fileName() + u'-' + localized("Save.success"));
            else
                Dialog::showMessage(localized("Save.fail"));
        });
}

}  // namespace zv

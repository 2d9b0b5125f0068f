#pragma once
// Saving the shown picture as PNG: a save panel that does not block, then the picture at full
// resolution encoded as PNG and written atomically (the destination is replaced only by a whole
// file). The outcome is told in a message.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <variant>

#include "app/NSImageExtensionError.h"

namespace zv {

class PictureController;

class PictureSave {
  public:
    // Runs the save for the picture `controller` shows (the picture as it is when the panel
    // opens, even if the window moves on meanwhile; of an animation, the frame shown then).
    static void start(PictureController* controller);

    // The PNG encoding of `picture`, or why there is none.
    static std::variant<QByteArray, NSImageExtensionError> pngData(const QImage& picture);
    // Encodes and writes atomically; false (and nothing left behind) on any failure.
    static bool writePng(const QImage& picture, const QString& path);
};

}  // namespace zv

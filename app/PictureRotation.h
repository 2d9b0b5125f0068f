#pragma once
// Keeping a turn the user gave a picture in its file, without loss: a JPEG has only its EXIF
// orientation changed (JpegOrientation; the compressed pixels are untouched), a still PNG, WebP or
// BMP is written again turned in a lossless encoding (WebP as lossless WebP) with its colour
// profile and texts. Anything else (GIF, animations, formats written here only with loss or not
// at all) cannot keep a turn, and says so before anyone is asked. The file is replaced whole: the
// new bytes go to a temporary file beside it, which takes the file's permissions and times and is
// renamed over it, so a failure at any point leaves the file as it was.
//
// Threads: plain functions; the caller's thread (the picture window's main thread).
#include <QByteArray>
#include <QString>
#include <optional>

namespace zv {

class PictureRotation {
  public:
    enum class Way {
        orientationTag,  // a JPEG: its EXIF orientation
        losslessCopy,    // written again turned, losslessly
        impossible,
    };
    struct Plan {
        Way way = Way::impossible;
        QByteArray format;  // the file's format as Qt names it ("jpeg", "png", ...), by content
        bool animated = false;
    };
    // How a turn of the picture in `path` can be kept, from its content.
    static Plan planFor(const QString& path);

    // Turns the picture in `path` by `quarterTurns` clockwise in its file; the reason for the user
    // when it could not (the file is as it was then).
    static std::optional<QString> keep(const QString& path, int quarterTurns);

    // Replaces the file at `path` (a link's target) with `bytes` through a temporary file in its
    // folder and a rename; the file keeps its permissions and its times (the modification time as
    // it was; the access time as reading it for the turn left it). The reason when it could not.
    static std::optional<QString> replaceKeepingTimes(const QString& path, const QByteArray& bytes);
};

}  // namespace zv

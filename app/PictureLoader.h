#pragma once
// From a picture file's bytes to what the picture window shows: the picture decoded once (EXIF
// orientation applied, an embedded colour profile converted to sRGB, the screen's space), its
// pyramid of smaller copies, and for an animation the source of its further frames.
//
// Threads: loadPicture() and loadPictureFile() share nothing and may run on any thread, so a
// worker can decode the next picture while the window shows this one; the result is handed to
// the window (main thread) by moving it. While a thread decodes, Qt's image readers' own
// messages on that thread (a damaged file, a colour profile they cannot read) are collected for
// the result and the "picture" log category (ZV_LOG=picture) instead of going to stderr.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/AnimationFrames.h"

namespace zv {

class ImagePyramid;

// The largest picture decoded, in MiB of decoded pixels (16384 x 16384 at 4 bytes): the size is
// read from the header first, so a decompression bomb is refused before anything is allocated.
inline constexpr int kPictureDecodeLimitMiB = 1024;

// The most an animation may hold while it plays: its file's bytes (read whole, since its frames
// are decoded from them again and again), the frame shown with its smaller copies and the frame
// decoded ahead, taken as three canvases of 4 bytes a pixel. 256 MiB play a film-like GIF of
// 4000 x 4000 or one of 64 MiB of frames; beyond it the first frame is shown as a still, with a
// note, and the file is not read whole. Any thread reads it; tests lower it.
inline constexpr qint64 kAnimationLimitBytes = qint64(256) << 20;
qint64 animationLimitBytes();
void setAnimationLimitBytes(qint64 bytes);

struct LoadedPicture {
    std::shared_ptr<const ImagePyramid> picture;  // the (first) picture; null when none decoded
    std::unique_ptr<AnimationFrames> animation;   // the frames after the first; null for a still
    int firstDelayMs = 0;                         // the first frame's delay, as the file says
    QSize fullSize;         // the picture's own size (`picture` may be a reduction of it)
    int reducedBy = 1;      // `picture` is fullSize divided by this (a JPEG decoded reduced)
    QString error;          // why there is no picture, for the user
    bool damaged = false;   // decoded with complaints: parts of it may be missing
    bool tooLarge = false;  // refused for its size (`error` says so)
    // An animation beyond animationLimitBytes(): `picture` is its first frame, shown still.
    bool animationTooLarge = false;

    // What it holds: the picture with its copies, and an animation's file.
    qint64 heldBytes() const;
};

// Decodes `bytes`. The pixels are converted to sRGB when the picture carries another colour
// profile; pictures of more than 8 bits a channel are converted at 16 bits and rounded once.
// `name`, when the bytes have one, tells a camera RAW file by its extension (their content is a
// TIFF file's); every other format is told by its content.
LoadedPicture loadPicture(const QByteArray& bytes, const QString& name = {});
// The picture in the file at `path`. Animations within animationLimitBytes() are read whole and
// go through loadPicture(); stills (and the first frame of a larger animation) are decoded
// straight from the file, so their bytes are never held beside their pixels. With `coverAtLeast`
// (a screen's size in pixels), a large JPEG is decoded at a half, quarter or eighth of its size,
// as long as that still fills `coverAtLeast` at fit: several times faster and smaller; loading
// again without it gives the full picture for a closer look. A picture of more than `limitMiB`
// decoded pixels is refused from its header, before anything is allocated.
LoadedPicture loadPictureFile(const QString& path, QSize coverAtLeast = {},
                              int limitMiB = kPictureDecodeLimitMiB);

// Converts `image` from its embedded colour space to sRGB (untouched without one), at 16 bits a
// channel when it has more than 8.
QImage toDisplayColours(QImage image);

// From now on Qt's messages of every thread go to our log instead of stderr (printed only when
// ZV_LOG names their category): the image readers' under "picture", Qt's others under "qt"; a
// fatal one is printed as it ends the process. The application calls it first thing; a
// ReaderMessages calls it too. Any thread, once or more.
void routeQtMessagesToLog();

// While one lives, Qt's messages on its thread are collected here (and logged under "picture")
// instead of printed. Nests.
class ReaderMessages {
  public:
    ReaderMessages();
    ~ReaderMessages();
    ReaderMessages(const ReaderMessages&) = delete;
    ReaderMessages& operator=(const ReaderMessages&) = delete;

    // A reader complained about the data (not about a colour profile).
    bool damaged() const { return damaged_; }
    // A colour profile could not be read and is ignored.
    bool profileIgnored() const { return profileIgnored_; }
    void take(const char* category, const QString& text);

  private:
    ReaderMessages* outer_;
    bool damaged_ = false;
    bool profileIgnored_ = false;
};

}  // namespace zv

#pragma once
// A decoder of a picture format Qt's image readers do not know: HEIF and AVIF (libheif), JPEG XL
// (libjxl), and camera RAW files shown by their embedded preview (libraw). The picture loading
// layer (PictureLoader) asks forFile() first and falls back to Qt's readers; what a decoder gives
// is a QImage like theirs (turned as the file says, its colour profile attached as its
// QColorSpace), so the rest of the window treats it as any picture.
//
// Threads: a decoder is used by one thread at a time; separate decoders share nothing, so a
// worker may decode the next picture while the window shows this one.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

namespace zv {

class PictureDecoder {
  public:
    virtual ~PictureDecoder() = default;

    // The decoder for the file at `path` (may be empty: bytes without a name) whose first bytes
    // are `head`; null when the file is for Qt's readers. HEIF, AVIF and JPEG XL are told by
    // their content; camera RAW files by their extension (they are TIFF files inside, which Qt's
    // TIFF reader would show as their first, often tiny, picture).
    static std::unique_ptr<PictureDecoder> forFile(const QString& path, const QByteArray& head);
    // The extensions (lower case, no dot) of the camera RAW files read by their preview.
    static const QStringList& rawExtensions();

    // Reads what the file says of its picture from `bytes` (the whole file, held while the
    // decoder lives): false, with error(), when it is not such a file or its header is broken.
    virtual bool open(QByteArray bytes) = 0;
    // The picture's size as shown (its orientation applied), known after open(); nothing has
    // been allocated for its pixels yet.
    virtual QSize size() const = 0;
    // Decodes the picture, turned as the file says, with its colour space attached; a null
    // image, with error(), when it does not decode.
    virtual QImage read() = 0;

    // Why the last call failed, for the user.
    QString error() const { return error_; }
    // The decoder complained but gave a picture: parts of it may be missing.
    bool damaged() const { return damaged_; }

  protected:
    QString error_;
    bool damaged_ = false;
};

}  // namespace zv

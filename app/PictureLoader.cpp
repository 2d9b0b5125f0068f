#include "app/PictureLoader.h"

#include <unistd.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "app/ImagePyramid.h"
#include "app/PictureDecoder.h"
#include "app/Translations.h"
#include "platform/dispatch/Log.h"

namespace zv {

namespace {

// The collector of the thread's messages, if it is decoding a picture.
thread_local ReaderMessages* collecting = nullptr;
// Where fatal messages go (they end the process, so they are printed): the handler before ours.
std::atomic<QtMessageHandler> previousHandler{nullptr};

bool startsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void routeMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        QtMessageHandler previous;
        // Only in the moment between our install and the store of the handler it replaced.
        while (!(previous = previousHandler.load())) std::this_thread::yield();
        previous(type, context, text);
        return;
    }
    if (ReaderMessages* messages = collecting) {
        if (type != QtDebugMsg && type != QtInfoMsg) messages->take(context.category, text);
        return;
    }
    // Away from a decoding thread: the image readers' words (a thumbnail, a probe) are the
    // pictures' too; the rest is Qt's own.
    const bool picture = startsWith(context.category, "qt.gui.imageio") ||
                         startsWith(context.category, "qt.gui.icc") || text.startsWith(u"QImage") ||
                         text.startsWith(u"libpng");
    platform::logMessage(picture ? "picture" : "qt", text.toStdString());
}

// Qt's category for colour profiles it cannot read.
bool isProfileCategory(const char* category) { return startsWith(category, "qt.gui.icc"); }

bool hasMoreThan8BitsAChannel(QImage::Format format) {
    switch (format) {
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
        case QImage::Format_Grayscale16:
        case QImage::Format_BGR30:
        case QImage::Format_A2BGR30_Premultiplied:
        case QImage::Format_RGB30:
        case QImage::Format_A2RGB30_Premultiplied:
        case QImage::Format_RGBX16FPx4:
        case QImage::Format_RGBA16FPx4:
        case QImage::Format_RGBA16FPx4_Premultiplied:
        case QImage::Format_RGBX32FPx4:
        case QImage::Format_RGBA32FPx4:
        case QImage::Format_RGBA32FPx4_Premultiplied:
            return true;
        default:
            return false;
    }
}

QString tooLarge(QSize size) {
    return localized("Picture.tooLarge").arg(size.width()).arg(size.height());
}

std::atomic<qint64> animationLimit{kAnimationLimitBytes};

// What an animation of `fileBytes` on a canvas of `canvas` holds while it plays.
qint64 animationBytes(qint64 fileBytes, QSize canvas) {
    return fileBytes + (canvas.isValid() ? 3 * 4 * qint64(canvas.width()) * canvas.height() : 0);
}

}  // namespace

void routeQtMessagesToLog() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(routeMessage); });
}

qint64 animationLimitBytes() { return animationLimit.load(); }
void setAnimationLimitBytes(qint64 bytes) { animationLimit = bytes; }

qint64 LoadedPicture::heldBytes() const {
    return (picture ? picture->bytes() : 0) + (animation ? animation->heldBytes() : 0);
}

ReaderMessages::ReaderMessages() : outer_(collecting) {
    routeQtMessagesToLog();
    collecting = this;
}

ReaderMessages::~ReaderMessages() { collecting = outer_; }

void ReaderMessages::take(const char* category, const QString& text) {
    const bool profile = isProfileCategory(category);
    (profile ? profileIgnored_ : damaged_) = true;
    const QString line = profile ? QStringLiteral("colour profile ignored: ") + text
                                 : QStringLiteral("damaged picture data: ") + text;
    platform::logMessage("picture", line.toStdString());
}

QImage toDisplayColours(QImage image) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return image;
    // The conversion works on 32-bit or 64-bit RGB; deeper pictures keep their precision through
    // it, so that the step to 8 bits for the screen is the only rounding.
    const bool alpha = image.hasAlphaChannel();
    if (hasMoreThan8BitsAChannel(image.format())) {
        const QImage::Format deep = alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        if (image.format() != deep) image.convertTo(deep);
    } else if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
               image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

namespace {

// The head of a file read to tell an animation from a still: a PNG's animation control chunk
// comes before its image data, which follows the header and any colour profile.
constexpr qint64 kHeadBytes = 256 * 1024;
// Qt's JPEG reader decodes reduced (in libjpeg's transform) only below this quality setting.
constexpr int kReducedDecodeQuality = 49;

// Whether a file starting with `head` may hold an animation (GIF, WebP, APNG, MNG).
bool mayBeAnimated(const QByteArray& head) {
    return head.startsWith("GIF8") || (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") ||
           head.startsWith("\x8aMNG") || isAnimatedPng(head);
}

// While one lives, what the decoders' libraries write to stderr themselves (libpng's errors under
// Qt's PNG reader, libjxl every failure it meets, dav1d its errors) goes to the "picture" log
// instead. The descriptor is
// the process's: the first decoding thread in points it to a file of its own, the last one out
// points it back and logs what was written.
class LibraryOutput {
  public:
    LibraryOutput() {
        std::lock_guard lock(mutex_);
        if (users_++ > 0) return;
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ ? dup(2) : -1;
        if (saved_ < 0 || dup2(fileno(file_), 2) < 0) release();
    }
    ~LibraryOutput() {
        std::lock_guard lock(mutex_);
        if (--users_ > 0 || !file_) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        std::rewind(file_);
        char line[512];
        while (std::fgets(line, sizeof line, file_)) {
            std::string text(line);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            if (!text.empty()) platform::logMessage("picture", "decoder library: " + text);
        }
        release();
    }
    LibraryOutput(const LibraryOutput&) = delete;
    LibraryOutput& operator=(const LibraryOutput&) = delete;

  private:
    static void release() {
        if (saved_ >= 0) close(saved_);
        if (file_) std::fclose(file_);
        saved_ = -1;
        file_ = nullptr;
    }
    // All three: written and read by decoding threads, under mutex_ only.
    static inline std::mutex mutex_;
    static inline int users_ = 0;              // decoders running now
    static inline std::FILE* file_ = nullptr;  // where stderr points while there are some
    static inline int saved_ = -1;             // stderr as it was
};

// `bytes`: the whole input when it may be an animation (null for a still read from a file).
LoadedPicture decode(QIODevice* device, const QByteArray* bytes, QSize coverAtLeast, int limitMiB) {
    LoadedPicture result;
    ReaderMessages messages;
    const LibraryOutput libraryOutput;
    QImageReader reader(device);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(limitMiB);
    const QSize size = reader.size();
    if (size.isValid() && double(size.width()) * size.height() * 4 > limitMiB * 1048576.0) {
        result.error = tooLarge(size);
        result.tooLarge = true;
        return result;
    }

    QImage first;
    if (bytes) {
        auto frames = AnimationFrames::open(*bytes, limitMiB);
        if (frames && animationBytes(bytes->size(), size) > animationLimitBytes()) {
            // Too large to play: its first frame is read below as a still.
            frames.reset();
            result.animationTooLarge = true;
        }
        if (frames) {
            if (auto frame = frames->next()) {
                first = std::move(frame->image);
                result.firstDelayMs = frame->delayMs;
                result.animation = std::move(frames);
            }
        }
    }
    QSize reduced;
    if (first.isNull()) {
        if (coverAtLeast.isValid() && size.isValid() && reader.format() == "jpeg") {
            // The largest reduction that still fills the screen at fit.
            const QSizeF fit = QSizeF(size).scaled(QSizeF(coverAtLeast), Qt::KeepAspectRatio);
            while (result.reducedBy < 8 && size.width() / (2.0 * result.reducedBy) >= fit.width() &&
                   size.height() / (2.0 * result.reducedBy) >= fit.height())
                result.reducedBy *= 2;
            if (result.reducedBy > 1) {
                // libjpeg rounds reduced sizes up; asking for the same size spares a rescale.
                const int d = result.reducedBy;
                reduced = QSize((size.width() + d - 1) / d, (size.height() + d - 1) / d);
                reader.setQuality(kReducedDecodeQuality);
                reader.setScaledSize(reduced);
            }
        }
        first = reader.read();
        if (first.isNull()) {
            result.error = reader.errorString();
            return result;
        }
    }
    result.fullSize = first.size();
    if (result.reducedBy > 1) {
        // The file's orientation may have turned the picture a quarter.
        const bool turned = first.size() != reduced && first.size() == reduced.transposed();
        result.fullSize = turned ? size.transposed() : size;
    }
    const QSize decoded = first.size();
    result.picture = ImagePyramid::make(toDisplayColours(std::move(first)));
    if (!result.picture) {
        result.error = tooLarge(decoded);
        result.tooLarge = true;
        result.animation.reset();
        return result;
    }
    result.damaged = messages.damaged();
    return result;
}

// A picture of a format Qt's readers do not know, through its own decoder; `bytes` is the file.
LoadedPicture decodeWith(PictureDecoder& decoder, QByteArray bytes, int limitMiB) {
    LoadedPicture result;
    ReaderMessages messages;
    const LibraryOutput libraryOutput;
    if (!decoder.open(std::move(bytes))) {
        result.error = decoder.error();
        return result;
    }
    // Refused from its header, as Qt's readers refuse theirs, before its pixels are allocated.
    const QSize size = decoder.size();
    if (size.isValid() && double(size.width()) * size.height() * 4 > limitMiB * 1048576.0) {
        result.error = tooLarge(size);
        result.tooLarge = true;
        return result;
    }
    QImage first = decoder.read();
    if (first.isNull()) {
        result.error = decoder.error();
        return result;
    }
    result.fullSize = first.size();
    const QSize decoded = first.size();
    result.picture = ImagePyramid::make(toDisplayColours(std::move(first)));
    if (!result.picture) {
        result.error = tooLarge(decoded);
        result.tooLarge = true;
        return result;
    }
    result.damaged = decoder.damaged() || messages.damaged();
    return result;
}

}  // namespace

LoadedPicture loadPicture(const QByteArray& bytes, const QString& name) {
    if (auto decoder = PictureDecoder::forFile(name, bytes.left(kHeadBytes)))
        return decodeWith(*decoder, bytes, kPictureDecodeLimitMiB);
    QByteArray shared = bytes;
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, &bytes, {}, kPictureDecodeLimitMiB);
}

LoadedPicture loadPictureFile(const QString& path, QSize coverAtLeast, int limitMiB) {
    QFile file(path);
    auto failed = [&file] {
        LoadedPicture result;
        result.error = file.errorString();
        return result;
    };
    if (!file.open(QIODevice::ReadOnly)) return failed();
    const QByteArray head = file.peek(kHeadBytes);
    if (auto decoder = PictureDecoder::forFile(path, head)) {
        // These decoders read from memory: the file is read whole (a HEIC or JPEG XL photo is a
        // few MB, a camera RAW some tens).
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return failed();
        return decodeWith(*decoder, bytes, limitMiB);
    }
    bool tooLargeToPlay = false;
    if (mayBeAnimated(head)) {
        QImageReader probe(&file);
        const QSize canvas = probe.size();
        if (animationBytes(file.size(), canvas) <= animationLimitBytes()) {
            if (!file.seek(0)) return failed();
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError) return failed();
            QByteArray shared = bytes;
            QBuffer buffer(&shared);
            buffer.open(QIODevice::ReadOnly);
            return decode(&buffer, &bytes, {}, limitMiB);
        }
        // Not read whole: the first frame, as a still, straight from the file.
        tooLargeToPlay =
            isAnimatedPng(head) || (probe.supportsAnimation() && probe.imageCount() > 1);
        if (!file.seek(0)) return failed();
    }
    LoadedPicture result = decode(&file, nullptr, coverAtLeast, limitMiB);
    result.animationTooLarge = tooLargeToPlay && result.picture;
    // A read error that the reader took for the end of the data.
    if (result.picture && file.error() != QFileDevice::NoError) return failed();
    return result;
}

}  // namespace zv

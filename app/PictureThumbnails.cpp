#include "app/PictureThumbnails.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaObject>
#include <QMimeDatabase>
#include <cerrno>
#include <optional>

#include "app/ContentKind.h"
#include "app/ImagePyramid.h"
#include "platform/dispatch/ThreadName.h"

#ifndef ZV_VERSION
#define ZV_VERSION "0"
#endif

namespace zv {

namespace {

// The folder of this program's fail entries: each program keeps its own, since another may read
// what this one cannot.
const char* const kFailFolder = "fail/zorvan-viewer-" ZV_VERSION;
// The worker's niceness: thumbnails wait for everything else the viewer does.
constexpr int kWorkerNiceness = 19;

// What the cache knows a file by: its URI and its modification time and size.
struct FileStamp {
    QString uri;
    qint64 mtimeSeconds = 0;
    qint64 bytes = 0;
};

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{PictureThumbnails::uriOf(path), qint64(st.st_mtime), qint64(st.st_size)};
}

// A cache entry is up to date for the file when it names the file and its time (and its size,
// when it gives one).
bool matches(const QImage& entry, const FileStamp& stamp) {
    if (entry.text(QStringLiteral("Thumb::URI")) != stamp.uri) return false;
    if (entry.text(QStringLiteral("Thumb::MTime")) != QString::number(stamp.mtimeSeconds))
        return false;
    const QString size = entry.text(QStringLiteral("Thumb::Size"));
    return size.isEmpty() || size == QString::number(stamp.bytes);
}

QImage readEntry(const QString& entryPath) {
    QImageReader reader(entryPath, "png");
    return reader.read();
}

// Creates the folders of `folder` below `root` that are missing, readable by their owner only.
bool makeFolders(const QString& root, const QString& folder) {
    if (!QDir().mkpath(root)) return false;
    QString at = root;
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(at).constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// Writes `image` with the file's stamp (given to it as its text) as the entry at `entryPath`: under
// a temporary name in its folder, renamed into place once whole.
bool writeEntry(QImage& image, const FileStamp& stamp, const QString& entryPath,
                const QString& mimeType, QSize fullSize) {
    image.setText(QStringLiteral("Thumb::URI"), stamp.uri);
    image.setText(QStringLiteral("Thumb::MTime"), QString::number(stamp.mtimeSeconds));
    image.setText(QStringLiteral("Thumb::Size"), QString::number(stamp.bytes));
    if (!mimeType.isEmpty()) image.setText(QStringLiteral("Thumb::Mimetype"), mimeType);
    if (fullSize.isValid()) {
        image.setText(QStringLiteral("Thumb::Image::Width"), QString::number(fullSize.width()));
        image.setText(QStringLiteral("Thumb::Image::Height"), QString::number(fullSize.height()));
    }
    image.setText(QStringLiteral("Software"), QStringLiteral("ZorvanViewer " ZV_VERSION));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) return false;
    }
    QByteArray temporary = QFile::encodeName(entryPath) + ".zv-XXXXXX";
    // mkstemp makes it 0600.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    const bool whole = ::close(fd) == 0 && written == bytes.size();
    if (!whole || ::rename(temporary.constData(), QFile::encodeName(entryPath).constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// Lowers the calling thread alone to the lowest priority (on Linux a niceness is a thread's).
void lowerThisThread() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, kWorkerNiceness);
}

}  // namespace

QString PictureThumbnails::cacheFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

QString PictureThumbnails::uriOf(const QString& path) {
    // As the desktop's file managers write a file's URI: the bytes of its absolute path, with
    // what may not stand in a URI's path escaped as %XX (upper-case hex).
    const QByteArray bytes = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    static const QByteArray kKept = "!$&'()*+,-./:=@_~";
    QByteArray uri = "file://";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || kKept.contains(c);
        if (plain) {
            uri += c;
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        }
    }
    return QString::fromLatin1(uri);
}

QString PictureThumbnails::thumbnailNameOf(const QString& path) {
    const QByteArray md5 =
        QCryptographicHash::hash(uriOf(path).toLatin1(), QCryptographicHash::Md5).toHex();
    return QString::fromLatin1(md5) + QStringLiteral(".png");
}

QString PictureThumbnails::thumbnailPathOf(const QString& path, Size size) {
    return cacheFolder() +
           (size == Size::normal ? QStringLiteral("/normal/") : QStringLiteral("/large/")) +
           thumbnailNameOf(path);
}

QString PictureThumbnails::failPathOf(const QString& path) {
    return cacheFolder() + QLatin1Char('/') + QLatin1String(kFailFolder) + QLatin1Char('/') +
           thumbnailNameOf(path);
}

QImage PictureThumbnails::cached(const QString& path, Size size) {
    const auto stamp = stampOf(path);
    if (!stamp) return {};
    const Size other = size == Size::normal ? Size::large : Size::normal;
    for (const Size s : {size, other}) {
        QImage entry = readEntry(thumbnailPathOf(path, s));
        if (!entry.isNull() && matches(entry, *stamp)) return entry;
    }
    return {};
}

bool PictureThumbnails::failedBefore(const QString& path) {
    const auto stamp = stampOf(path);
    if (!stamp) return false;
    const QImage entry = readEntry(failPathOf(path));
    return !entry.isNull() && matches(entry, *stamp);
}

PictureThumbnails::Thumbnail PictureThumbnails::thumbnailFor(const QString& path, Size size,
                                                             const Decode& decode) {
    Thumbnail result{path, cached(path, size), false};
    if (!result.image.isNull()) return result;
    const auto stamp = stampOf(path);
    // Gone, or a film: nothing to make.
    if (!stamp || contentKindOf(path) != ContentKind::picture) return result;
    if (failedBefore(path)) {
        result.failed = true;
        return result;
    }
    const int side = sideOf(size);
    const QString mimeType = QMimeDatabase().mimeTypeForFile(path).name();
    // Decoded for the thumbnail's size: a large JPEG at an eighth of its size.
    LoadedPicture loaded = decode(path, QSize(side, side), kPictureDecodeLimitMiB);
    if (!loaded.picture) {
        result.failed = true;
        // A transparent pixel stands for the picture; it carries the file's stamp.
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        if (makeFolders(cacheFolder(), QLatin1String(kFailFolder)))
            writeEntry(mark, *stamp, failPathOf(path), mimeType, {});
        return result;
    }
    const QSize shown = loaded.picture->size();
    QSize thumbSize = shown;
    if (shown.width() > side || shown.height() > side)
        thumbSize = shown.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    result.image = loaded.picture->resampled(thumbSize).convertToFormat(QImage::Format_ARGB32);
    const QString folder =
        size == Size::normal ? QStringLiteral("normal") : QStringLiteral("large");
    if (makeFolders(cacheFolder(), folder))
        writeEntry(result.image, *stamp, thumbnailPathOf(path, size), mimeType, loaded.fullSize);
    return result;
}

PictureThumbnails::PictureThumbnails(QObject* context, Delivered delivered, Decode decode)
    : context_(context),
      delivered_(std::move(delivered)),
      decode_(std::move(decode)),
      worker_([this] { run(); }) {}

PictureThumbnails::~PictureThumbnails() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void PictureThumbnails::want(const QStringList& paths, int pixelSide) {
    {
        std::lock_guard lock(mutex_);
        wanted_ = paths;
        pixelSide_ = pixelSide;
    }
    changed_.notify_all();
}

bool PictureThumbnails::idle() const {
    std::lock_guard lock(mutex_);
    return wanted_.isEmpty() && !working_;
}

void PictureThumbnails::run() {
    platform::setCurrentThreadName("PictureThumbs");
    lowerThisThread();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !wanted_.isEmpty(); });
        if (stopping_) return;
        const QString path = wanted_.takeFirst();
        const Size size = sizeFor(pixelSide_);
        working_ = true;
        lock.unlock();
        Thumbnail thumbnail = thumbnailFor(path, size, decode_);
        // The context outlives the worker (its owner joins it first); a result still queued when
        // the context goes is dropped with it.
        QMetaObject::invokeMethod(
            context_, [delivered = delivered_, thumbnail] { delivered(thumbnail); },
            Qt::QueuedConnection);
        lock.lock();
        working_ = false;
    }
}

}  // namespace zv

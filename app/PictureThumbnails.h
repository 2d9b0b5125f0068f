#pragma once
// Thumbnails of the files of the picture window's list, shared with the desktop: they live in
// the desktop's thumbnail cache ($XDG_CACHE_HOME/thumbnails, ~/.cache/thumbnails without it),
// where file managers put theirs and read ours. A file's thumbnail is
// thumbnails/<size>/<md5 of its file:// URI, in hex>.png ("normal": at most 128 pixels a side,
// "large": 256), a PNG that carries the file's URI (Thumb::URI) and its modification time in
// seconds (Thumb::MTime); one whose URI or time does not match the file is out of date and made
// again. A thumbnail is written under a temporary name in its folder and renamed into place,
// readable by its owner only (0600), so no reader ever sees half of one. A file that does not
// decode gets an entry of the same kind in thumbnails/fail/zorvan-viewer-<version>/ instead, and
// is not tried again until it changes.
//
// Pictures are decoded by the picture window's own loader (loadPictureFile: every format the
// window shows, HEIF, AVIF, JPEG XL and camera RAW files included; a large JPEG decoded reduced).
// Films of the list are not decoded here: a thumbnail a file manager made for one is shown, none
// is made.
//
// Threads: the static functions share nothing and may run on any thread. A PictureThumbnails
// object has one worker thread of its own ("PictureThumbs", at the lowest priority, so a picture
// the window decodes always comes first) that looks up or makes one thumbnail at a time, in the
// order the main thread last asked for. wanted_, pixelSide_ and stopping_ are guarded by mutex_
// (the main thread writes them, the worker takes from wanted_); the results go to the main thread
// through its event queue, to `delivered` while the context object lives. The destructor stops
// the worker and waits for a thumbnail under way.
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app/PictureLoader.h"

namespace zv {

class PictureThumbnails {
  public:
    // The cache's sizes: the longest side of a thumbnail of each.
    enum class Size { normal, large };
    static constexpr int kNormalSide = 128;
    static constexpr int kLargeSide = 256;
    static int sideOf(Size size) { return size == Size::normal ? kNormalSide : kLargeSide; }
    // The smallest cache size that gives `pixelSide` pixels, the larger one beyond it.
    static Size sizeFor(int pixelSide) {
        return pixelSide <= kNormalSide ? Size::normal : Size::large;
    }

    // How a file becomes a picture (loadPictureFile() unless a test says otherwise).
    using Decode =
        std::function<LoadedPicture(const QString& path, QSize coverAtLeast, int limitMiB)>;
    // What became of a file's thumbnail.
    struct Thumbnail {
        QString path;
        QImage image;         // null when there is none
        bool failed = false;  // the file does not decode (a fail entry says so)
    };
    // main thread
    using Delivered = std::function<void(const Thumbnail& thumbnail)>;

    // The cache's folder: $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    static QString cacheFolder();
    // The file:// URI of the file at `path` (made absolute), escaped as the desktop's file
    // managers escape it, and the name of its thumbnail: the URI's md5 in hex, ".png".
    static QString uriOf(const QString& path);
    static QString thumbnailNameOf(const QString& path);
    // Where the thumbnail of `path` of that size is, and where its fail entry is.
    static QString thumbnailPathOf(const QString& path, Size size);
    static QString failPathOf(const QString& path);

    // The up-to-date thumbnail of `path` in the cache, of `size` or else of the other size;
    // null when there is none.
    static QImage cached(const QString& path, Size size);
    // An up-to-date fail entry says `path` does not decode.
    static bool failedBefore(const QString& path);
    // The thumbnail from the cache, or made (and written to the cache) with `decode`; a file
    // that does not decode gets its fail entry. Films are looked up only.
    static Thumbnail thumbnailFor(const QString& path, Size size, const Decode& decode);

    explicit PictureThumbnails(QObject* context, Delivered delivered,
                               Decode decode = loadPictureFile);
    ~PictureThumbnails();
    PictureThumbnails(const PictureThumbnails&) = delete;
    PictureThumbnails& operator=(const PictureThumbnails&) = delete;

    // The thumbnails wanted now, the first first, `pixelSide` pixels a side at most; those asked
    // for before and not among them are dropped. Each is delivered once it is there.
    void want(const QStringList& paths, int pixelSide);
    // Nothing is waiting or under way.
    bool idle() const;

  private:
    void run();

    // Lives longer than this object (its owner): results are queued to it while the worker runs.
    QObject* const context_;
    const Delivered delivered_;
    const Decode decode_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList wanted_;     // guarded by mutex_
    int pixelSide_ = 0;      // guarded by mutex_
    bool working_ = false;   // guarded by mutex_: a thumbnail is under way
    bool stopping_ = false;  // guarded by mutex_
    std::thread worker_;     // last: starts once the fields above exist
};

}  // namespace zv

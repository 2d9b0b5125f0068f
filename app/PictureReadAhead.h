#pragma once
// The pictures beside the one shown, decoded ahead of time: while the picture window shows a
// picture of its list, the next one and then the previous one are decoded on a worker, so a step
// to either shows it at once instead of after its decoding. Only the neighbours wanted last are
// kept: with the picture shown, at most two decoded pictures are held beside it, and together
// they take no more than a bound in bytes. A picture that would pass it is decoded only within
// what is left (the decoder refuses a larger one from its header), a less likely one held is let
// go to make room for a likelier one, and a picture that does not fit is passed over: the window
// decodes it itself when it is stepped to. A decoding whose picture is no longer wanted is thrown
// away when it ends.
//
// Threads: the main thread calls everything; one worker thread of its own ("PictureAhead")
// decodes one picture at a time. wanted_, ready_, heldBytes_, passedOver_, decoding_ and
// stopping_ are guarded by mutex_ (the main thread writes wanted_ and stopping_ and takes from
// ready_; the worker writes ready_, heldBytes_, passedOver_ and decoding_). The destructor stops
// the worker and waits for a decoding under way.
#include <QSize>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "app/PictureLoader.h"

namespace zv {

class PictureReadAhead {
  public:
    // How a file becomes a picture (loadPictureFile() unless a test says otherwise), refusing
    // one of more than `limitMiB` decoded pixels; it runs on the worker.
    using Decode =
        std::function<LoadedPicture(const QString& path, QSize coverAtLeast, int limitMiB)>;
    // The most pictures held beside the one shown.
    static constexpr int kMaxHeld = 2;
    // The most bytes they take together: two photos of 40 megapixels with their smaller copies,
    // or two screens' worth of any larger JPEG (decoded reduced); a picture larger than that is
    // decoded when it is shown.
    static constexpr qint64 kMaxHeldBytes = qint64(512) << 20;

    explicit PictureReadAhead(Decode decode = loadPictureFile, qint64 maxHeldBytes = kMaxHeldBytes);
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // The pictures to have ready, the likeliest first (at most kMaxHeld; empty paths are passed
    // over), each decoded for `coverAtLeast` as the window would. Pictures held that are not
    // among them are let go.
    void prepare(const QStringList& paths, QSize coverAtLeast);
    // The picture decoded ahead for `path`, if it was wanted: waits for its decoding when it is
    // under way. Nothing when it was never asked for or was let go; the caller decodes it then.
    std::optional<LoadedPicture> take(const QString& path);
    // What is held now (decoded and waiting to be taken), and the bytes it takes.
    int heldCount() const;
    qint64 heldBytes() const;
    bool isReady(const QString& path) const;

  private:
    void run();

    // What the pictures held that are wanted before `path` take.
    qint64 bytesLikelierThan_Locked(const QString& path) const;
    LoadedPicture release_Locked(std::map<QString, LoadedPicture>::iterator held);

    Decode decode_;
    const qint64 maxHeldBytes_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList wanted_;                      // guarded by mutex_
    QSize coverAtLeast_;                      // guarded by mutex_
    std::map<QString, LoadedPicture> ready_;  // guarded by mutex_
    qint64 heldBytes_ = 0;                    // guarded by mutex_: what ready_ takes
    QStringList passedOver_;                  // guarded by mutex_: wanted, too large to hold
    QString decoding_;                        // guarded by mutex_; empty while idle
    bool stopping_ = false;                   // guarded by mutex_
    std::thread worker_;                      // last: starts once the fields above exist
};

}  // namespace zv

#pragma once
// The pictures beside the one shown, decoded ahead of time: while the picture window shows a
// picture of its list, the next one and then the previous one are decoded on a worker, so a step
// to either shows it at once instead of after its decoding. Only the neighbours wanted last are
// kept: with the picture shown, at most three decoded pictures are held at any time (a decoding
// whose picture is no longer wanted is thrown away when it ends).
//
// Threads: the main thread calls everything; one worker thread of its own ("PictureAhead")
// decodes one picture at a time. wanted_, ready_, decoding_ and stopping_ are guarded by
// mutex_ (the main thread writes wanted_ and stopping_ and takes from ready_; the worker writes
// ready_ and decoding_). The destructor stops the worker and waits for a decoding under way.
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
    // How a file becomes a picture (loadPictureFile() unless a test says otherwise); it runs on
    // the worker.
    using Decode = std::function<LoadedPicture(const QString& path, QSize coverAtLeast)>;
    // The most pictures held beside the one shown.
    static constexpr int kMaxHeld = 2;

    explicit PictureReadAhead(Decode decode = loadPictureFile);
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
    // What is held now (decoded and waiting to be taken).
    int heldCount() const;
    bool isReady(const QString& path) const;

  private:
    void run();

    Decode decode_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList wanted_;                      // guarded by mutex_
    QSize coverAtLeast_;                      // guarded by mutex_
    std::map<QString, LoadedPicture> ready_;  // guarded by mutex_
    QString decoding_;                        // guarded by mutex_; empty while idle
    bool stopping_ = false;                   // guarded by mutex_
    std::thread worker_;                      // last: starts once the fields above exist
};

}  // namespace zv

/*
 * Keeps a short list of wanted paths and a store of finished decodings, which one worker fills
 * from the list. prepare() replaces the list and wakes the worker; run() decodes the first listed
 * path not yet in the store, with the lock released; take() moves a result out to the caller. One
 * condition variable serves both directions: the worker waits on it for work, take() for the end
 * of a decoding.
 */
#include "app/PictureReadAhead.h"

#include <utility>

#include "platform/dispatch/ThreadName.h"

namespace zv {

PictureReadAhead::PictureReadAhead(Decode decode)
    : decode_(std::move(decode)), worker_([this] { run(); }) {}

PictureReadAhead::~PictureReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wanted_.clear();
    }
    changed_.notify_all();
    worker_.join();
}

void PictureReadAhead::prepare(const QStringList& paths, QSize coverAtLeast) {
    {
        std::lock_guard lock(mutex_);
        wanted_.clear();
        // Order is kept because the worker follows it: A, "", A, B, C leaves A, B.
        for (const QString& path : paths)
            if (!path.isEmpty() && !wanted_.contains(path) && wanted_.size() < kMaxHeld)
                wanted_.append(path);
        if (coverAtLeast != coverAtLeast_) {
            // Decoded for another screen: a large JPEG would be reduced differently.
            ready_.clear();
            coverAtLeast_ = coverAtLeast;
        }
        std::erase_if(ready_, [&](const auto& entry) { return !wanted_.contains(entry.first); });
    }
    changed_.notify_all();
}

std::optional<LoadedPicture> PictureReadAhead::take(const QString& path) {
    std::unique_lock lock(mutex_);
    if (!wanted_.contains(path)) return std::nullopt;
    // The path stays in wanted_ during this wait, or the worker would drop its result. A path
    // listed but not yet started causes no wait, and the caller gets nothing.
    changed_.wait(lock, [&] { return stopping_ || decoding_ != path; });
    // Taken or decoded by the caller now: the worker need not start on it.
    wanted_.removeAll(path);
    auto found = ready_.find(path);
    if (found == ready_.end()) return std::nullopt;
    LoadedPicture picture = std::move(found->second);
    ready_.erase(found);
    return picture;
}

int PictureReadAhead::heldCount() const {
    std::lock_guard lock(mutex_);
    return int(ready_.size());
}

bool PictureReadAhead::isReady(const QString& path) const {
    std::lock_guard lock(mutex_);
    return ready_.count(path) > 0;
}

void PictureReadAhead::run() {
    platform::setCurrentThreadName("PictureAhead");
    std::unique_lock lock(mutex_);
    for (;;) {
        QString next;
        changed_.wait(lock, [&] {
            if (stopping_) return true;
            for (const QString& path : wanted_) {
                if (!ready_.count(path)) {
                    next = path;
                    return true;
                }
            }
            return false;
        });
        if (stopping_) return;
        decoding_ = next;
        const QSize cover = coverAtLeast_;
        lock.unlock();
        LoadedPicture picture = decode_(next, cover);
        lock.lock();
        // Cleared under the same lock that stores the result, so take() never sees one without the
        // other. A failed decoding is stored too, or its path would be decoded over and over.
        decoding_.clear();
        // Let go unless it is still wanted, for the same screen.
        if (!stopping_ && wanted_.contains(next) && cover == coverAtLeast_)
            ready_[next] = std::move(picture);
        lock.unlock();
        changed_.notify_all();
        // The picture let go (if any) is freed here, outside the lock.
        picture = {};
        lock.lock();
    }
}

}  // namespace zv

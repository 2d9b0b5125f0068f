#include "app/PictureReadAhead.h"

#include <utility>
#include <vector>

#include "platform/dispatch/ThreadName.h"

namespace zv {

namespace {
constexpr qint64 kMiB = qint64(1) << 20;
// A picture's smaller copies take a third more than its decoded pixels.
constexpr qint64 kCopiesNumerator = 4;
constexpr qint64 kCopiesDenominator = 3;
}  // namespace

PictureReadAhead::PictureReadAhead(Decode decode, qint64 maxHeldBytes)
    : decode_(std::move(decode)), maxHeldBytes_(maxHeldBytes), worker_([this] { run(); }) {}

PictureReadAhead::~PictureReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wanted_.clear();
    }
    changed_.notify_all();
    worker_.join();
}

LoadedPicture PictureReadAhead::release_Locked(std::map<QString, LoadedPicture>::iterator held) {
    heldBytes_ -= held->second.heldBytes();
    LoadedPicture picture = std::move(held->second);
    ready_.erase(held);
    return picture;
}

void PictureReadAhead::prepare(const QStringList& paths, QSize coverAtLeast) {
    {
        std::lock_guard lock(mutex_);
        wanted_.clear();
        for (const QString& path : paths)
            if (!path.isEmpty() && !wanted_.contains(path) && wanted_.size() < kMaxHeld)
                wanted_.append(path);
        if (coverAtLeast != coverAtLeast_) {
            // Decoded for another screen: a large JPEG would be reduced differently.
            ready_.clear();
            heldBytes_ = 0;
            passedOver_.clear();
            coverAtLeast_ = coverAtLeast;
        }
        for (auto it = ready_.begin(); it != ready_.end();) {
            auto next = std::next(it);
            if (!wanted_.contains(it->first)) release_Locked(it);
            it = next;
        }
        // Passed over while it stays wanted: it is not decoded again at every step.
        passedOver_.removeIf([&](const QString& path) { return !wanted_.contains(path); });
    }
    changed_.notify_all();
}

std::optional<LoadedPicture> PictureReadAhead::take(const QString& path) {
    std::unique_lock lock(mutex_);
    if (!wanted_.contains(path)) return std::nullopt;
    changed_.wait(lock, [&] { return stopping_ || decoding_ != path; });
    // Taken or decoded by the caller now: the worker need not start on it.
    wanted_.removeAll(path);
    passedOver_.removeAll(path);
    auto found = ready_.find(path);
    if (found == ready_.end()) return std::nullopt;
    return release_Locked(found);
}

int PictureReadAhead::heldCount() const {
    std::lock_guard lock(mutex_);
    return int(ready_.size());
}

qint64 PictureReadAhead::heldBytes() const {
    std::lock_guard lock(mutex_);
    return heldBytes_;
}

bool PictureReadAhead::isReady(const QString& path) const {
    std::lock_guard lock(mutex_);
    return ready_.count(path) > 0;
}

qint64 PictureReadAhead::bytesLikelierThan_Locked(const QString& path) const {
    qint64 bytes = 0;
    for (const QString& likelier : wanted_) {
        if (likelier == path) break;
        if (auto held = ready_.find(likelier); held != ready_.end())
            bytes += held->second.heldBytes();
    }
    return bytes;
}

void PictureReadAhead::run() {
    platform::setCurrentThreadName("PictureAhead");
    std::unique_lock lock(mutex_);
    for (;;) {
        QString next;
        changed_.wait(lock, [&] {
            if (stopping_) return true;
            for (const QString& path : wanted_) {
                if (!ready_.count(path) && !passedOver_.contains(path)) {
                    next = path;
                    return true;
                }
            }
            return false;
        });
        if (stopping_) return;
        // What is left beside the likelier pictures held (the less likely ones make room), in
        // decoded pixels: the picture's copies come on top of them.
        const qint64 room = maxHeldBytes_ - bytesLikelierThan_Locked(next);
        const qint64 limitMiB = std::min<qint64>(
            kPictureDecodeLimitMiB, room * kCopiesDenominator / kCopiesNumerator / kMiB);
        if (limitMiB < 1) {
            passedOver_.append(next);
            continue;
        }
        decoding_ = next;
        const QSize cover = coverAtLeast_;
        lock.unlock();
        LoadedPicture picture = decode_(next, cover, int(limitMiB));
        lock.lock();
        decoding_.clear();
        std::vector<LoadedPicture> letGo;
        // Let go unless it is still wanted, for the same screen, and fits.
        if (!stopping_ && wanted_.contains(next) && cover == coverAtLeast_) {
            const qint64 bytes = picture.heldBytes();
            // Refused for the room left only: the window decodes it with the whole limit.
            const bool refused =
                !picture.picture && picture.tooLarge && limitMiB < kPictureDecodeLimitMiB;
            // The less likely pictures held make room, the least likely first.
            for (qsizetype i = wanted_.size() - 1;
                 !refused && i >= 0 && wanted_[i] != next && heldBytes_ + bytes > maxHeldBytes_;
                 --i) {
                if (auto held = ready_.find(wanted_[i]); held != ready_.end()) {
                    letGo.push_back(release_Locked(held));
                    // Not decoded again while the likelier one stays: it would not fit.
                    passedOver_.append(wanted_[i]);
                }
            }
            // A picture that did not decode is held too: its error is what the window shows
            // when stepped to.
            if (refused || heldBytes_ + bytes > maxHeldBytes_) {
                passedOver_.append(next);
            } else {
                heldBytes_ += bytes;
                ready_[next] = std::move(picture);
            }
        }
        lock.unlock();
        changed_.notify_all();
        // The pictures let go (if any) are freed here, outside the lock.
        picture = {};
        letGo.clear();
        lock.lock();
    }
}

}  // namespace zv

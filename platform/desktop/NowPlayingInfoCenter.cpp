/*
 * Keeps one now-playing dictionary and a playback state under one mutex and tells observers about
 * writes. The stored elapsed time is a base value that goes with the clock second in
 * elapsedWrittenAt_, so code that changes one has to keep the other in step. Writers change the
 * fields inside a locked block and call notify() after it, because notify() takes the same
 * non-recursive mutex.
 */
#include "platform/desktop/NowPlayingInfoCenter.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/Clock.h"

namespace zv::platform {

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter() {
    static NowPlayingInfoCenter* center = new NowPlayingInfoCenter();  // outlives late writers
    return *center;
}

std::optional<NowPlayingInfo> NowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info) {
    {
        std::lock_guard lock(mutex_);
        info_ = std::move(info);
        // A dictionary without an elapsed time leaves the old timestamp alone, since no new base
        // value came with it.
        if (info_ && info_->count(NowPlayingKey::kElapsedPlaybackTime))
            elapsedWrittenAt_ = mediaClockSeconds();
    }
    notify();
}

bool NowPlayingInfoCenter::updateEntry(const std::string& key, std::any value) {
    {
        std::lock_guard lock(mutex_);
        if (!info_) return false;
        (*info_)[key] = std::move(value);
        if (key == NowPlayingKey::kElapsedPlaybackTime) elapsedWrittenAt_ = mediaClockSeconds();
    }
    notify();
    return true;
}

bool NowPlayingInfoCenter::elapsedTimeJumped(double seconds) {
    {
        std::lock_guard lock(mutex_);
        if (!info_) return false;
        (*info_)[NowPlayingKey::kElapsedPlaybackTime] = seconds;
        elapsedWrittenAt_ = mediaClockSeconds();
        // The count lets a reader tell a seek from an ordinary elapsed-time write, even when both
        // store the same number.
        ++elapsedJumps_;
    }
    notify();
    return true;
}

uint64_t NowPlayingInfoCenter::elapsedTimeJumps() const {
    std::lock_guard lock(mutex_);
    return elapsedJumps_;
}

NowPlayingPlaybackState NowPlayingInfoCenter::playbackState() const {
    std::lock_guard lock(mutex_);
    return playbackState_;
}

void NowPlayingInfoCenter::setPlaybackState(NowPlayingPlaybackState state) {
    {
        std::lock_guard lock(mutex_);
        // Setting the current state again neither moves the time base nor wakes observers.
        if (playbackState_ == state) return;
        // The elapsed time runs on only while playing. Leaving playing keeps how far it ran;
        // playing again runs on from there, not from when the time was last written (which
        // would add the paused time).
        const double now = mediaClockSeconds();
        if (playbackState_ == NowPlayingPlaybackState::playing && info_) {
            if (auto elapsed =
                    nowPlayingValue<double>(*info_, NowPlayingKey::kElapsedPlaybackTime)) {
                const double rate =
                    nowPlayingValue<double>(*info_, NowPlayingKey::kPlaybackRate).value_or(1.0);
                // With 10 s written at clock 100, rate 1.5 and now 104, this gives 10 + 4 * 1.5 =
                // 16; a duration of 15 caps it at 15. A missing rate, or one not stored as a
                // double, counts as 1.0.
                double reached = *elapsed + (now - elapsedWrittenAt_) * rate;
                if (auto d = nowPlayingValue<double>(*info_, NowPlayingKey::kPlaybackDuration);
                    d && *d > 0)
                    reached = std::min(reached, *d);
                // A NaN passes through std::min, so it is stopped here and the former elapsed time
                // stays.
                if (std::isfinite(reached)) (*info_)[NowPlayingKey::kElapsedPlaybackTime] = reached;
            }
        }
        elapsedWrittenAt_ = now;
        playbackState_ = state;
    }
    notify();
}

double NowPlayingInfoCenter::elapsedTimeWrittenAt() const {
    std::lock_guard lock(mutex_);
    return elapsedWrittenAt_;
}

NowPlayingInfoCenter::ObserverToken NowPlayingInfoCenter::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    ObserverToken token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void NowPlayingInfoCenter::removeObserver(ObserverToken token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void NowPlayingInfoCenter::notify() {
    // Observers run from a copy, so they may call back into the center, or add and remove
    // observers, without deadlock or a broken iteration. One removed after the copy was made can
    // still be called in this round.
    std::map<ObserverToken, Observer> observers;
    {
        std::lock_guard lock(mutex_);
        observers = observers_;
    }
    for (auto& [token, observer] : observers)
        if (observer) observer();
}

}  // namespace zv::platform

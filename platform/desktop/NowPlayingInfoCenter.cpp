#include "platform/desktop/NowPlayingInfoCenter.h"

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

NowPlayingPlaybackState NowPlayingInfoCenter::playbackState() const {
    std::lock_guard lock(mutex_);
    return playbackState_;
}

void NowPlayingInfoCenter::setPlaybackState(NowPlayingPlaybackState state) {
    {
        std::lock_guard lock(mutex_);
        if (playbackState_ == state) return;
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
    std::map<ObserverToken, Observer> observers;
    {
        std::lock_guard lock(mutex_);
        observers = observers_;
    }
    for (auto& [token, observer] : observers)
        if (observer) observer();
}

}  // namespace zv::platform

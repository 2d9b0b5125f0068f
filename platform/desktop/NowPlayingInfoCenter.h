#pragma once
// The process-wide now-playing information: a dictionary of the current item (title, artist,
// duration, elapsed time, rate, language options, ...) plus the playback state. Writers replace
// the whole dictionary; publishers (MprisService) observe every change.
//
// Threads: every function may be called from any thread; `mutex_` guards the fields and is not
// held while observers run. Observers run on the writer's thread (the main thread in practice).
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/desktop/NowPlayingInfo.h"

namespace zv::platform {

enum class NowPlayingPlaybackState { unknown = 0, playing = 1, paused = 2, stopped = 3 };

class NowPlayingInfoCenter {
  public:
    using Observer = std::function<void()>;
    using ObserverToken = uint64_t;

    static NowPlayingInfoCenter& defaultCenter();

    NowPlayingInfoCenter() = default;
    NowPlayingInfoCenter(const NowPlayingInfoCenter&) = delete;
    NowPlayingInfoCenter& operator=(const NowPlayingInfoCenter&) = delete;

    // None when nothing is playing (cleared).
    std::optional<NowPlayingInfo> nowPlayingInfo() const;
    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);
    // Writes one entry into the existing dictionary; false (and nothing written) when there is
    // none.
    bool updateEntry(const std::string& key, std::any value);

    NowPlayingPlaybackState playbackState() const;
    void setPlaybackState(NowPlayingPlaybackState state);

    // The media-clock second at which the elapsed time was last written; publishers extrapolate
    // the position from it with the rate.
    double elapsedTimeWrittenAt() const;
    // A seek moved the elapsed time to `seconds`: written like updateEntry, and counted, so
    // publishers announce the jump however small it is.
    bool elapsedTimeJumped(double seconds);
    uint64_t elapsedTimeJumps() const;

    ObserverToken addObserver(Observer observer);
    void removeObserver(ObserverToken token);

  private:
    void notify();

    mutable std::mutex mutex_;  // guards every field below
    std::optional<NowPlayingInfo> info_;
    NowPlayingPlaybackState playbackState_ = NowPlayingPlaybackState::unknown;
    double elapsedWrittenAt_ = 0;
    uint64_t elapsedJumps_ = 0;
    std::map<ObserverToken, Observer> observers_;
    ObserverToken nextToken_ = 1;
};

}  // namespace zv::platform

#pragma once
#include <functional>
#include <utility>

namespace zv {

// What anything that plays media offers: the media source and the players.
class MediaPlayback {
  public:
    using SeekCompletion = std::function<void(bool finished)>;
    virtual ~MediaPlayback() = default;
    virtual double duration() const = 0;
    virtual std::pair<double, double> naturalSize() const = 0;
    virtual double currentPlaybackTime() const = 0;
    virtual void prepare() = 0;
    virtual void shutdown() = 0;
    virtual void seek(double time, SeekCompletion completion) = 0;
};

}  // namespace zv

#pragma once
// Calls its callback once per display refresh on the main thread. Xvfb and many X servers have
// no usable vsync (a swap interval of 1 is accepted and ignored), so refreshes come from a
// precise timer aimed at absolute deadlines n / framesPerSecond after the start: rounding each
// wait to whole milliseconds then never accumulates into drift, and the long-run rate is exact.
// A link that falls more than one period behind starts a new series of deadlines instead of
// firing a burst to catch up.
//
// Threads: main thread only (a QObject living there).
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace zv::platform {

class DisplayLink : public QObject {
    Q_OBJECT
  public:
    explicit DisplayLink(std::function<void()> callback, QObject* parent = nullptr);
    ~DisplayLink() override;

    // Refreshes per second; values below 1 count as 1.
    void setPreferredFramesPerSecond(int framesPerSecond);
    int preferredFramesPerSecond() const { return framesPerSecond_; }
    // A paused link makes no calls; it starts paused.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    // Moves the following refreshes by `seconds` (later when positive). Without vsync nothing
    // ties the refreshes to the picture's beat; a caller that knows where a refresh fell
    // against a frame's due time can steer them away from the due times, where a little timer
    // jitter would decide between showing a frame one refresh early or late.
    void shiftPhase(double seconds);
    double periodSeconds() const { return 1.0 / framesPerSecond_; }
    // During a callback: the time (platform::mediaClockSeconds) of the refresh the callback is
    // for. A callback the main thread delays still belongs to its refresh; the picture for it is
    // the one due then, not the one due at the late moment the callback runs.
    double targetTimestamp() const { return targetTimestamp_; }
    bool isInCallback() const { return inCallback_; }

  private:
    void tick();
    void scheduleNext();
    std::chrono::nanoseconds period() const;

    using Clock = std::chrono::steady_clock;
    std::function<void()> callback_;
    QTimer timer_;
    int framesPerSecond_ = 60;
    bool paused_ = true;
    Clock::time_point anchor_;
    int64_t ticksSinceAnchor_ = 0;
    double targetTimestamp_ = 0;
    bool inCallback_ = false;
};

}  // namespace zv::platform

#include "platform/gpu/DisplayLink.h"

#include <algorithm>

namespace zv::platform {

DisplayLink::DisplayLink(std::function<void()> callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &DisplayLink::tick);
}

DisplayLink::~DisplayLink() = default;

void DisplayLink::setPreferredFramesPerSecond(int framesPerSecond) {
    framesPerSecond_ = std::max(1, framesPerSecond);
    anchor_ = Clock::now();
    ticksSinceAnchor_ = 0;
    if (!paused_) scheduleNext();
}

void DisplayLink::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    if (paused_) {
        timer_.stop();
        return;
    }
    anchor_ = Clock::now();
    ticksSinceAnchor_ = 0;
    scheduleNext();
}

void DisplayLink::scheduleNext() {
    using namespace std::chrono;
    const auto period = nanoseconds(1'000'000'000 / framesPerSecond_);
    auto now = Clock::now();
    auto deadline = anchor_ + period * (ticksSinceAnchor_ + 1);
    if (now - deadline > period) {
        // Far behind (a long stall of the main thread): restart the series from now.
        anchor_ = now;
        ticksSinceAnchor_ = 0;
        deadline = now + period;
    }
    const auto wait = duration_cast<milliseconds>(deadline - now + microseconds(500));
    timer_.start(int(std::max<int64_t>(0, wait.count())));
}

void DisplayLink::tick() {
    if (paused_) return;
    ++ticksSinceAnchor_;
    scheduleNext();
    if (callback_) callback_();
}

}  // namespace zv::platform

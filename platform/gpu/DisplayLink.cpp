#include "platform/gpu/DisplayLink.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/Clock.h"

namespace zv::platform {

DisplayLink::DisplayLink(std::function<void()> callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &DisplayLink::tick);
}

DisplayLink::~DisplayLink() = default;

void DisplayLink::setPreferredFramesPerSecond(int framesPerSecond) {
    framesPerSecond = std::max(1, framesPerSecond);
    // The player sets it again with every resume; the phase the ticks have found stays.
    if (framesPerSecond == framesPerSecond_) return;
    framesPerSecond_ = framesPerSecond;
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

void DisplayLink::shiftPhase(double seconds) {
    if (!std::isfinite(seconds)) return;
    anchor_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::chrono::nanoseconds DisplayLink::period() const {
    return std::chrono::nanoseconds(1'000'000'000 / framesPerSecond_);
}

void DisplayLink::scheduleNext() {
    using namespace std::chrono;
    const auto period = this->period();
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
    const auto now = Clock::now();
    auto due = anchor_ + period() * (ticksSinceAnchor_ + 1);
    // A callback more than a refresh late has lost its refresh; it stands for the present one.
    if (now - due > period() || now < due) due = now;
    targetTimestamp_ =
        platform::mediaClockSeconds() - std::chrono::duration<double>(now - due).count();
    ++ticksSinceAnchor_;
    scheduleNext();
    if (!callback_) return;
    inCallback_ = true;
    callback_();
    inCallback_ = false;
}

}  // namespace zv::platform

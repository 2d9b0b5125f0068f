#include "engine/source/AudioClock.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace zv {

namespace {
// Faster than any rate the player offers; a steeper fit is noise.
constexpr double kMaxRate = 16;
}  // namespace

void AudioClock::publish(double base, double stamp, double rate, double horizon) {
    sequence_.fetch_add(1, std::memory_order_acq_rel);  // odd: being written
    base_.store(base, std::memory_order_relaxed);
    stamp_.store(stamp, std::memory_order_relaxed);
    rate_.store(rate, std::memory_order_relaxed);
    horizon_.store(horizon, std::memory_order_relaxed);
    valid_.store(true, std::memory_order_relaxed);
    sequence_.fetch_add(1, std::memory_order_release);
}

void AudioClock::report(double media, double wall) {
    if (!std::isfinite(media) || !std::isfinite(wall)) return;
    if (writing_.test_and_set(std::memory_order_acquire)) return;
    struct Done {
        std::atomic_flag& flag;
        ~Done() { flag.clear(std::memory_order_release); }
    } done{writing_};
    if (resetRequested_.exchange(false)) count_ = 0;
    if (count_ > 0) {
        const Point& last = points_[size_t((next_ + kWindow - 1) % kWindow)];
        const double gap = wall - lastWall_;
        // Where the published line puts the clock at this moment.
        const double expected =
            base_.load(std::memory_order_relaxed) +
            rate_.load(std::memory_order_relaxed) * (wall - stamp_.load(std::memory_order_relaxed));
        const bool jumped = count_ >= kMinimumReports
                                ? std::abs(media - expected) > kJumpSeconds
                                : media < last.media || media - last.media > gap + kJumpSeconds;
        if (gap < 0 || gap > kGapSeconds || jumped) count_ = 0;
    }
    if (count_ > 0 && wall - lastWall_ < kBurstSeconds) {
        points_[size_t((next_ + kWindow - 1) % kWindow)] = {wall, media};
    } else {
        points_[size_t(next_)] = {wall, media};
        next_ = (next_ + 1) % kWindow;
        count_ = std::min(count_ + 1, kWindow);
    }
    lastWall_ = wall;
    if (count_ < kMinimumReports) {
        publish(media, wall, 0, wall);
        return;
    }
    // Least squares over the window, relative to the newest report for precision.
    double sw = 0, sm = 0, sww = 0, swm = 0, firstWall = wall;
    for (int i = 0; i < count_; ++i) {
        const Point& p = points_[size_t((next_ + kWindow - 1 - i) % kWindow)];
        const double w = p.wall - wall, m = p.media - media;
        sw += w;
        sm += m;
        sww += w * w;
        swm += w * m;
        firstWall = p.wall;
    }
    const double n = count_;
    const double denominator = n * sww - sw * sw;
    if (denominator <= 1e-12) {
        publish(media, wall, 0, wall);
        return;
    }
    const double rate = std::clamp((n * swm - sw * sm) / denominator, 0.0, kMaxRate);
    const double offset = (sm - rate * sw) / n;  // the line's value at this report, minus media
    const double interval = (wall - firstWall) / (n - 1);
    publish(media + offset, wall, rate, wall + 2 * interval);
}

std::optional<AudioClock::Line> AudioClock::line() const {
    if (resetRequested_.load(std::memory_order_acquire)) return std::nullopt;
    for (;; std::this_thread::yield()) {
        // A failed read means the writer is mid-publish, perhaps preempted there: yielding lets
        // it finish instead of burning the reader's time slice on a core it may share.
        const uint64_t before = sequence_.load(std::memory_order_acquire);
        if (before & 1) continue;
        const bool valid = valid_.load(std::memory_order_relaxed);
        const Line read{
            base_.load(std::memory_order_relaxed), stamp_.load(std::memory_order_relaxed),
            rate_.load(std::memory_order_relaxed), horizon_.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence_.load(std::memory_order_relaxed) != before) continue;
        if (!valid) return std::nullopt;
        return read;
    }
}

std::optional<double> AudioClock::now(double wall) const {
    const auto l = line();
    if (!l) return std::nullopt;
    return l->base + l->rate * (std::min(wall, l->horizon) - l->stamp);
}

std::optional<double> AudioClock::at(double wall, double present) const {
    const auto l = line();
    if (!l) return std::nullopt;
    // Held as now() holds it, at the present; beyond the present on along the line.
    const double ahead = std::max(0.0, wall - present);
    return l->base + l->rate * (std::min(std::min(wall, present), l->horizon) - l->stamp + ahead);
}

void AudioClock::reset() { resetRequested_.store(true, std::memory_order_release); }

}  // namespace zv

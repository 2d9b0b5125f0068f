#include "video/FramePacer.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
// A frame taken ahead that is this far behind the clock at its refresh belongs to the time
// before a seek.
constexpr double kStaleAheadSeconds = 0.5;
// ... or this far ahead of it: taken for its refresh, it was due by the clock there, so it can
// lie ahead only by a tick's jitter and the clock's wobble between the sound's reports. More,
// and the clock went back: a seek back, whose own pictures come before it.
constexpr double kAheadOfClockSeconds = 0.1;
// Refreshes looked at ahead: at most 60 pictures a second are shown, so the next one is due
// within two refreshes of a 60 Hz display unless the video is slower or stalls.
constexpr int kRefreshesAhead = 2;
// The share of the phase error corrected per frame: timer jitter averages out, a real offset
// goes in a fraction of a second.
constexpr double kPhaseGain = 0.2;
// The most frames dropped at one refresh: more than the output queue holds, so the look never
// ends on a source that keeps handing frames out.
constexpr int kMostDroppedAtOnce = 16;
}  // namespace

double FramePacer::clockAt(const OutputRenderSourceDelegate& source, double refresh,
                           double audioDelaySeconds) const {
    const double sinceRefresh = now_() - refresh;
    return source.currentPlaybackTime() - sinceRefresh + audioDelaySeconds;
}

std::optional<FramePacer::Ahead> FramePacer::takeDue(double refresh, double periodSeconds) {
    if (!ahead_ || ahead_->dueAt > refresh + periodSeconds / 2) return std::nullopt;
    std::optional<Ahead> due = std::move(ahead_);
    ahead_.reset();
    return due;
}

bool FramePacer::goesWithClock(double pictureSeconds, double clock) {
    return clock - pictureSeconds < kStaleAheadSeconds &&
           pictureSeconds - clock < kAheadOfClockSeconds;
}

std::shared_ptr<MEFrame> FramePacer::takeForRefresh(OutputRenderSourceDelegate& source,
                                                    double refresh, double periodSeconds,
                                                    double audioDelaySeconds) const {
    auto frame = source.nextOutputFrameAt(MediaType::video, refresh);
    if (!frame) return frame;
    const double clock = clockAt(source, refresh, audioDelaySeconds);
    for (int dropped = 0; dropped < kMostDroppedAtOnce && clock - frame->seconds() > periodSeconds;
         ++dropped) {
        auto newer = source.nextOutputFrameAt(MediaType::video, refresh);
        if (!newer) break;
        frame = std::move(newer);
    }
    return frame;
}

std::optional<std::pair<std::shared_ptr<MEFrame>, double>> FramePacer::takeNextAhead(
    OutputRenderSourceDelegate& source, double periodSeconds, double audioDelaySeconds) const {
    if (lastRefresh_ <= 0) return std::nullopt;
    for (int refreshes = 1; refreshes <= kRefreshesAhead; ++refreshes) {
        const double dueAt = lastRefresh_ + refreshes * periodSeconds;
        if (auto frame = takeForRefresh(source, dueAt, periodSeconds, audioDelaySeconds))
            return std::make_pair(std::move(frame), dueAt);
    }
    return std::nullopt;
}

std::optional<double> FramePacer::phaseShift(double latenessSeconds, double periodSeconds) {
    if (!(latenessSeconds >= 0 && latenessSeconds < 1.5 * periodSeconds)) return std::nullopt;
    const double error =
        std::clamp(latenessSeconds - periodSeconds / 2, -periodSeconds / 2, periodSeconds / 2);
    return -kPhaseGain * error;
}

}  // namespace zv

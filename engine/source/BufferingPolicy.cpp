#include "engine/source/BufferingPolicy.h"

#include <algorithm>

#include "engine/decode/AssetTrack.h"
#include "engine/pipeline/PlayerItemTrackProtocol.h"
#include "engine/source/SourceTracks.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DelayedWorkItem.h"

namespace zv {

namespace {
// Just past the snapshot throttle (0.1 s), so a re-check is never suppressed by it.
constexpr double kSnapshotRecheckSeconds = 0.11;
// Read-ahead is bounded by bytes as well as by duration: 16 MiB is 16-27 s of a 5-8 Mbit/s
// 1080p stream (most of the duration bound) but caps a 50 Mbit/s 4K stream at about 2.7 s
// instead of holding 190 MB of it. Playback that is not yet playable reads on regardless.
constexpr int64_t kMaxQueuedPacketBytes = int64_t(16) << 20;
// Readiness counts packets and seconds; a file whose stream claims a rate or sizes it does not
// have could make it wait while the whole file is read in. This much read ahead is enough to
// start playing whatever the counts say.
constexpr int64_t kMostBytesBeforePlayable = int64_t(64) << 20;
}  // namespace

BufferingPolicy::BufferingPolicy(std::shared_ptr<OrvOptions> options, const std::string& queueName,
                                 std::function<void()> recheck)
    : options_(std::move(options)),
      recheck_(std::move(recheck)),
      recheckQueue_(std::make_shared<platform::OperationQueue>(queueName, 1)) {}

void BufferingPolicy::bind(std::weak_ptr<BufferingPolicy> self) { self_ = std::move(self); }

void BufferingPolicy::tracksMade(const SourceTracks& tracks, double durationSeconds) {
    std::optional<VideoAdaptationState> adaptation;
    const auto& v = tracks.videoAsset;
    std::vector<int64_t> rates;
    for (auto& t : tracks.assets)
        if (t->mediaType() == MediaType::video) rates.push_back(t->bitRate());
    if (v && rates.size() >= 2 && options_->videoAdaptable) {
        adaptation.emplace();
        adaptation->bitRates = std::move(rates);
        std::sort(adaptation->bitRates.begin(), adaptation->bitRates.end());
        adaptation->duration = durationSeconds;
        adaptation->fps = v->nominalFrameRate();
        adaptation->bitRateStates = {{v->bitRate(), platform::mediaClockSeconds()}};
    }
    std::lock_guard lock(adaptationMutex_);
    videoAdaptation_ = std::move(adaptation);
}

void BufferingPolicy::seekCarriedOut() {
    seekCarriedOutAt_ = platform::mediaClockSeconds();
    isSeek_ = true;
}

BufferingPolicy::Verdict BufferingPolicy::capacityChanged(
    PlayerItemTrackProtocol& track, const std::vector<const CapacityProtocol*>& capacities,
    double playbackSeconds, double readPastSeekTarget) {
    Verdict verdict;
    auto snapshot = options_->loadingState(capacities, isFirst_.load(), isSeek_.load());
    if (!snapshot) {
        if (!lastReportWasPlayable_.load()) scheduleRecheck();
        return verdict;
    }
    int64_t packetBytes = 0;
    for (const auto* capacity : capacities) packetBytes += capacity->queuedPacketBytes();
    if (!snapshot->isPlayable && packetBytes >= kMostBytesBeforePlayable)
        snapshot->isPlayable = true;
    lastReportWasPlayable_ = snapshot->isPlayable;
    verdict.report = snapshot;
    if (!snapshot->isPlayable) {
        // Not playable: read on whatever the buffer holds, unless a seek has read what it needs
        // (kSeekReadMarginSeconds). The re-check keeps asking while it waits.
        scheduleRecheck();
        const bool seekHasRead =
            isSeek_.load() &&
            readPastSeekTarget >=
                options_->preferredForwardBufferDuration.wrappedValue() + kSeekReadMarginSeconds &&
            platform::mediaClockSeconds() - seekCarriedOutAt_.load() < kSeekReadHoldSeconds;
        verdict.reading = seekHasRead ? Reading::pause : Reading::resume;
        verdict.bitRateSwitch = adaptationStep(track, *snapshot, playbackSeconds);
        return verdict;
    }
    isFirst_ = false;
    isSeek_ = false;
    const double maxBuffer = options_->maxBufferDuration.load();
    if (snapshot->loadedTime > maxBuffer || packetBytes > kMaxQueuedPacketBytes) {
        verdict.bitRateSwitch = adaptationStep(track, *snapshot, playbackSeconds);
        verdict.reading = Reading::pause;
    } else if (snapshot->loadedTime < maxBuffer * 0.5 && packetBytes < kMaxQueuedPacketBytes / 2) {
        verdict.reading = Reading::resume;
    }
    return verdict;
}

// Snapshots are made on whichever thread changed a queue and are reported without a lock, so a
// stale "not playable" can reach the player after a newer "playable"; and a snapshot suppressed
// by the throttle is only made up for by the next queue change. Once every queue is full and the
// player is waiting to start, no further change comes, and playback would wait for ever. So while
// the last word to the player is "not playable", the verdict is checked again shortly after.
void BufferingPolicy::scheduleRecheck() {
    if (recheckPending_.exchange(true)) return;
    platform::DelayedWorkItem::schedule(
        kSnapshotRecheckSeconds,
        [weak = self_] {
            auto self = weak.lock();
            if (!self) return;
            self->recheckPending_ = false;
            self->recheck_();
        },
        recheckQueue_);
}

// The options decide on a bit rate from how much video is buffered and whether playback keeps
// up; the switch itself is a matter of which video stream the demuxer hands on.
std::optional<BufferingPolicy::BitRateSwitch> BufferingPolicy::adaptationStep(
    PlayerItemTrackProtocol& track, const LoadingState& snapshot, double playbackSeconds) {
    if (track.mediaType() != MediaType::video || snapshot.isEndOfFile) return std::nullopt;
    std::lock_guard lock(adaptationMutex_);
    if (!videoAdaptation_) return std::nullopt;
    videoAdaptation_->loadedCount = int64_t(track.queuedPacketCount()) + track.queuedFrameCount();
    videoAdaptation_->currentPlaybackTime = playbackSeconds;
    videoAdaptation_->isPlayable = snapshot.isPlayable;
    auto change = options_->adaptBitRate(*videoAdaptation_);
    if (!change) return std::nullopt;
    videoAdaptation_->bitRateStates.push_back({change->second, platform::mediaClockSeconds()});
    return BitRateSwitch{change->first, change->second};
}

}  // namespace zv

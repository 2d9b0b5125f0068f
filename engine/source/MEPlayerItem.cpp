#include "engine/source/MEPlayerItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/decode/AssetTrack.h"
#include "engine/source/LocalFileInput.h"
#include "platform/dispatch/Clock.h"

namespace zv {

std::shared_ptr<MEPlayerItem> MEPlayerItem::make(std::string url,
                                                 std::shared_ptr<OrvOptions> options) {
    std::shared_ptr<MEPlayerItem> item(new MEPlayerItem(std::move(url), std::move(options)));
    // The rooms' weak references share the item's lifetime: an operation or re-check that holds
    // one keeps the whole item.
    item->demuxer_.bind(std::shared_ptr<SourceDemuxer>(item, &item->demuxer_), item);
    item->policy_.bind(std::shared_ptr<BufferingPolicy>(item, &item->policy_));
    item->feed_.start([weak = std::weak_ptr<MEPlayerItem>(item)] {
        const auto self = weak.lock();
        if (!self) return false;
        self->serveSound();
        return true;
    });
    return item;
}

MEPlayerItem::MEPlayerItem(std::string url, std::shared_ptr<OrvOptions> options)
    : options_(std::move(options)),
      demuxer_(std::move(url), options_, kQueueName, *this),
      clock_(options_),
      policy_(options_, std::string(kQueueName) + "_snapshot", [this] { recheckBuffering(); }),
      feed_(std::string(kQueueName) + "_sound") {}

void MEPlayerItem::setDelegate(std::weak_ptr<MEPlayerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<MEPlayerDelegate> MEPlayerItem::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

std::vector<std::shared_ptr<TrackProtocol>> MEPlayerItem::assetTracks() const {
    const SourceTracks* tracks = demuxer_.tracks();
    if (!tracks) return {};
    return {tracks->assets.begin(), tracks->assets.end()};
}

std::shared_ptr<PlayerItemTrackProtocol> MEPlayerItem::videoTrack() const {
    const SourceTracks* tracks = demuxer_.tracks();
    return tracks ? tracks->video : nullptr;
}

std::shared_ptr<PlayerItemTrackProtocol> MEPlayerItem::audioTrack() const {
    const SourceTracks* tracks = demuxer_.tracks();
    return tracks ? tracks->audio : nullptr;
}

void MEPlayerItem::seek(double time, SeekCompletion completion) {
    demuxer_.seek(time, std::move(completion));
}

namespace {
// Pictures closer than this to the shown one are the shown one (its time went through doubles).
constexpr double kSamePictureSeconds = 0.0005;
// The first seek of a step back goes this many picture lengths before the shown picture: past
// the previous picture, so the key frame found is at or before it in every container.
constexpr double kStepBackPictures = 1.5;
// Without a frame rate, a picture is taken to last this long.
constexpr double kDefaultPictureSeconds = 0.04;
// A step back that found nothing before the shown picture goes at least this much further back
// (then twice as far each time): a key frame is rarely more than a few seconds before.
constexpr double kStepBackRetrySeconds = 1.0;
// At most this many pictures from before the shown one are taken off the queue on a step forward
// (more than any output queue holds).
constexpr int kMaxStaleQueuedPictures = 64;
}  // namespace

void MEPlayerItem::stepFrame(double shownSeconds, int direction, SeekCompletion completion) {
    const SourceTracks* tracks = demuxer_.tracks();
    if (!tracks || !tracks->video || direction == 0 || !std::isfinite(shownSeconds)) {
        if (completion) completion(false);
        return;
    }
    if (direction > 0 && demuxer_.state() != MESourceState::seeking) {
        // The pictures after the shown one wait in the output queue while paused: the next one
        // is its head once any left over from before are taken off. Peeked through the
        // predicate, which sees the head without taking it.
        double next = std::numeric_limits<double>::quiet_NaN();
        for (int i = 0; i < kMaxStaleQueuedPictures; ++i) {
            auto stale = tracks->video->nextFrame([&](const MEFrame& f) {
                next = f.seconds();
                return f.seconds() <= shownSeconds + kSamePictureSeconds;
            });
            if (!stale) break;
            next = std::numeric_limits<double>::quiet_NaN();
        }
        if (std::isfinite(next) && next > shownSeconds + kSamePictureSeconds) {
            clock_.standAt(next);
            if (auto d = delegate()) d->sourceSeekPictureQueued();
            if (completion) completion(true);
            return;
        }
    }
    const float fps = tracks->videoAsset ? tracks->videoAsset->nominalFrameRate() : 0;
    const double picture = fps > 0 ? 1.0 / fps : kDefaultPictureSeconds;
    double target = shownSeconds;
    if (direction < 0) {
        target = std::max(0.0, shownSeconds - kStepBackPictures * picture);
        stepBackFrom_ = shownSeconds;
        stepBackSeek_ = target;
    }
    demuxer_.seek(target, std::move(completion), FrameStep{shownSeconds, direction > 0 ? 1 : -1});
}

void MEPlayerItem::frameStepLanded(PlayerItemTrackProtocol&, double seconds) {
    clock_.standAt(seconds);
}

bool MEPlayerItem::frameStepMissed(PlayerItemTrackProtocol&) {
    const double from = stepBackFrom_.load();
    const double last = stepBackSeek_.load();
    if (last <= 0) return false;
    const double target = std::max(0.0, from - std::max(kStepBackRetrySeconds, 2 * (from - last)));
    stepBackSeek_ = target;
    demuxer_.seek(target, nullptr, FrameStep{from, -1});
    return true;
}

void MEPlayerItem::select(const std::shared_ptr<MediaPlayerTrack>& track) {
    // Subtitle streams are all read; choosing one only changes which is shown.
    if (auto subtitle = std::dynamic_pointer_cast<SubtitleTrack>(track)) {
        subtitles_.show(subtitle, int64_t(clock_.reportedTime() * 1000));
        return;
    }
    // Where the outputs last reported playback: the new stream plays on from there.
    demuxer_.select(std::dynamic_pointer_cast<AssetTrack>(track), clock_.reportedTime());
}

std::shared_ptr<MediaPlayerTrack> MEPlayerItem::addSubtitleFile(const std::string& path) {
    return subtitles_.addFile(path, true);
}

// --- the demuxer's events ---

void MEPlayerItem::tracksMade(const SourceTracks& tracks) {
    clock_.tracksMade(tracks.audio != nullptr);
    policy_.tracksMade(tracks, demuxer_.duration());
}

std::vector<std::shared_ptr<AssetTrack>> MEPlayerItem::subtitlesMade(AVFormatContext* formatCtx,
                                                                     const SourceTracks& tracks) {
    subtitles_.setKeptBytesPerStream(options_->subtitleKeptBytesPerStream);
    return subtitles_.tracksMade(formatCtx, tracks, LocalFileInput::pathFromURL(url()),
                                 options_->subtitleFiles, options_->subtitleDisable,
                                 options_->wantedSubtitles);
}

void MEPlayerItem::subtitlePacket(const AssetTrack& asset, const AVPacket& packet) {
    subtitles_.packet(asset, packet, int64_t(clock_.reportedTime() * 1000));
}

void MEPlayerItem::opened() {
    if (auto d = delegate()) d->sourceOpened();
}

void MEPlayerItem::failed(ErrorPtr error) {
    if (auto d = delegate()) d->sourceFailed(std::move(error));
}

void MEPlayerItem::trackUnplayable(MediaType type, ErrorPtr error) {
    if (auto d = delegate()) d->sourceTrackFailed(type, std::move(error));
}

void MEPlayerItem::seekRequested_Locked(double seconds) {
    const SourceTracks* tracks = demuxer_.tracks();
    clock_.seekRequested(seconds, tracks && tracks->audio);
}

void MEPlayerItem::seekCarriedOut() {
    // A picture counts only from here: the queues hold nothing from before the seek.
    clock_.awaitFirstPicture();
    seekPictureTold_ = false;
    // The tracks decode again from here, and playing on to a cut is a new pass that tells it.
    failedTracks_ = 0;
    cutTold_ = false;
    policy_.seekCarriedOut();
    subtitles_.seekCarriedOut(int64_t(clock_.reportedTime() * 1000));
}

void MEPlayerItem::trackFailed(PlayerItemTrackProtocol& track, ErrorPtr error) {
    const SourceTracks* tracks = demuxer_.tracks();
    if (!tracks) return;
    const MediaType type = track.mediaType();
    if (type != MediaType::video && type != MediaType::audio) return;
    const unsigned bit = type == MediaType::video ? kVideoFailed : kAudioFailed;
    const unsigned failed = failedTracks_.fetch_or(bit) | bit;
    const unsigned playing =
        (tracks->video ? kVideoFailed : 0) | (tracks->audio ? kAudioFailed : 0);
    // Nothing plays on: the media has failed, and the user is told why.
    if ((failed & playing) == playing) {
        demuxer_.failDecoding(std::move(error));
        return;
    }
    // The other track plays on alone: no picture to wait for, or no sound to keep the clock.
    clock_.trackFinished(type);
    if (auto d = delegate()) d->sourceTrackFailed(type, std::move(error));
}

// --- render source ---

std::shared_ptr<MEFrame> MEPlayerItem::nextOutputFrame(MediaType type) {
    return nextOutputFrameAt(type, platform::mediaClockSeconds());
}

std::shared_ptr<MEFrame> MEPlayerItem::nextOutputFrameAt(MediaType type, double hostTime) {
    const SourceTracks* tracks = demuxer_.tracks();
    if (!tracks) return nullptr;
    if (type == MediaType::video) return clock_.nextPictureAt(*tracks, hostTime);
    return clock_.nextSoundAt(*tracks, feed_, hostTime, demuxer_.state() == MESourceState::seeking);
}

void MEPlayerItem::serveSound() {
    feed_.dropSpent();
    const SourceTracks* tracks = demuxer_.tracks();
    const auto s = demuxer_.state();
    if (!tracks || s == MESourceState::closed) return;
    clock_.keepPicturesInStep(*tracks, platform::mediaClockSeconds());
    if (tracks->audio) feed_.fill(*tracks->audio);
}

// --- capacity ---

std::optional<PresentationClock> MEPlayerItem::presentationClock() const {
    // Pictures decoded while a seek is under way belong to the pre-roll, not to a clock.
    if (demuxer_.state() == MESourceState::seeking) return std::nullopt;
    const auto clock = clock_.runningClock(platform::mediaClockSeconds());
    if (!clock) return std::nullopt;
    return PresentationClock{*clock, clock_.shownLateness()};
}

void MEPlayerItem::capacityChanged(PlayerItemTrackProtocol& track) {
    const SourceTracks* tracks = demuxer_.tracks();
    if (!tracks) return;
    if (track.mediaType() == MediaType::video && !seekPictureTold_.load() &&
        track.queuedFrameCount() > 0 && demuxer_.state() != MESourceState::seeking &&
        !seekPictureTold_.exchange(true))
        if (auto d = delegate()) d->sourceSeekPictureQueued();
    const unsigned failed = failedTracks_.load();
    const auto verdict = policy_.capacityChanged(
        track, tracks->playing(failed & kVideoFailed, failed & kAudioFailed), clock_.reportedTime(),
        demuxer_.readPastSeekTarget());
    if (verdict.report)
        if (auto d = delegate()) d->sourceLoadingChanged(*verdict.report);
    switch (verdict.reading) {
        case BufferingPolicy::Reading::pause:
            demuxer_.pauseReading();
            break;
        case BufferingPolicy::Reading::resume:
            demuxer_.resumeReading();
            break;
        case BufferingPolicy::Reading::keep:
            break;
    }
    if (verdict.bitRateSwitch)
        demuxer_.switchVideoBitRate(verdict.bitRateSwitch->from, verdict.bitRateSwitch->to);
}

void MEPlayerItem::recheckBuffering() {
    const auto s = demuxer_.state();
    const SourceTracks* tracks = demuxer_.tracks();
    if (s == MESourceState::closed || s == MESourceState::failed || !tracks ||
        tracks->pipelines.empty())
        return;
    capacityChanged(*tracks->pipelines.front());
}

void MEPlayerItem::trackFinished(PlayerItemTrackProtocol& track) {
    const SourceTracks* tracks = demuxer_.tracks();
    if (!tracks) return;
    clock_.trackFinished(track.mediaType());
    const bool allSatisfy =
        std::all_of(tracks->pipelines.begin(), tracks->pipelines.end(), [](auto& t) {
            return t->isEndOfFile() && t->queuedFrameCount() == 0 && t->queuedPacketCount() == 0;
        });
    // A file cut short ends, once what was read has played, in the failure that says so.
    const ErrorPtr cut = allSatisfy ? demuxer_.endedEarly() : nullptr;
    if (auto d = delegate()) {
        d->sourceFinished(track.mediaType(), allSatisfy && !cut);
        if (cut && !cutTold_.exchange(true)) d->sourceFailed(cut);
    }
    if (cut || !allSatisfy || !options_->isLoopPlay) return;
    // The next pass starts only once the read loop has finished this one. A track can report
    // its end from the read thread itself (as the end of input reaches it) before the state says
    // finished; leaving the loop queues alone then keeps the next pass's packets where they
    // are, and the outputs' next request, which reports the end again, starts the pass.
    if (!demuxer_.beginNextPass()) return;
    failedTracks_ = 0;
    clock_.restart(tracks->audio != nullptr);
    demuxer_.startReading();
}

}  // namespace zv

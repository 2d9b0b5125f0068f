#include "engine/source/RenderClock.h"

#include <algorithm>
#include <limits>

#include "engine/pipeline/PlayerItemTrackProtocol.h"
#include "engine/source/SoundFeed.h"
#include "engine/source/SourceTracks.h"
#include "platform/dispatch/Clock.h"

namespace zv {

namespace {
// A frame this far behind the clock makes the view drop one more frame per refresh.
constexpr double kLateFrameSeconds = 0.4;
// The longest the sound waits for the first picture after an open or a seek: a video stream that
// never yields a picture (broken, undecodable) must not keep the sound from playing.
constexpr double kFirstPictureWaitSeconds = 5.0;
// Sound this far ahead of the clock starts later than the picture: the clock runs on the
// pictures until it is due. (Less is the ordinary spread of the two tracks at a start or seek.)
constexpr double kLateSoundSeconds = 0.1;
// The longest the sound waits for a queued first picture to be shown: a view that draws nothing
// (hidden) must not hold it back.
constexpr double kFirstPictureShowSeconds = 0.3;
}  // namespace

RenderClock::RenderClock(std::shared_ptr<OrvOptions> options)
    : options_(std::move(options)), videoMediaTime_(platform::mediaClockSeconds()) {}

std::shared_ptr<MEFrame> RenderClock::nextSoundAt(const SourceTracks& tracks, SoundFeed& feed,
                                                  double wall, bool seekPending) {
    const MEFrame* head = nullptr;
    std::shared_ptr<MEFrame> frame;
    if (firstPictureReady(tracks, wall, seekPending) && tracks.audio) {
        head = feed.head(tracks.audio->outputRun());
        frame = soundFrom(tracks, feed, head, wall);
    }
    // The feed's worker refills the ring; in the background it also keeps the pictures in step,
    // after every request.
    feed.wake(head == nullptr, isBackground_.load());
    return frame;
}

std::shared_ptr<MEFrame> RenderClock::soundFrom(const SourceTracks& tracks, SoundFeed& feed,
                                                const MEFrame* head, double wall) {
    // Sound that starts later than the picture (a film whose audio begins a second in, or a
    // seek into a gap in it) waits for its time: until then the output plays silence and the
    // pictures keep the clock, from their own times and the wall clock, as without sound.
    // Handed out at once, its first frame would move the clock to its own time and every
    // picture before it would be skipped to catch up.
    // Once waiting, it goes out as soon as it will be heard in time (the output's latency
    // ahead), so the clock passes from the pictures to the sound without a step.
    const bool withPictures =
        tracks.video != nullptr && !isAudioStalled_.load() && awaitingSound_.load();
    const double dueBy = currentPlaybackTime_.load() +
                         (audioPending_.load() ? outputLatency_.load() : kLateSoundSeconds);
    const bool due = head != nullptr && (!withPictures || !(head->seconds() > dueBy));
    std::shared_ptr<MEFrame> frame = due ? feed.take() : nullptr;
    if (frame) {
        // Handed out from the pictures' clock, the sound's first frame may start up to a picture
        // interval before where the pictures had got to: the clock holds there until the sound
        // reaches it rather than going back.
        if (audioPending_.load()) handOverFloor_.store(currentPlaybackTime_.load());
        awaitingSound_.store(false);
        audioPending_.store(false);
    } else if (withPictures && !audioPending_.load() && head != nullptr) {
        videoMediaTime_.store(wall);
        audioPending_.store(true);
    }
    return frame;
}

void RenderClock::keepPicturesInStep(const SourceTracks& tracks, double wall) {
    // In the background nobody draws: the pictures are taken as they come due, so the video
    // keeps pace with the sound. Only once the sound plays (it has stopped waiting for the
    // first picture).
    if (!isBackground_.load() || !tracks.video ||
        awaitingFirstPicture_.load(std::memory_order_acquire))
        return;
    nextPictureAt(tracks, wall);
}

std::shared_ptr<MEFrame> RenderClock::nextPictureAt(const SourceTracks& tracks, double wall) {
    if (!tracks.video) return nullptr;
    const double delay = options_->audioDelay.load();
    // Between the audio output's reports the clock is read off the line through them, so frames
    // come due on a steady beat rather than in the output's buffer-sized steps.
    double clock = currentPlaybackTime_.load();
    double desired = clock + delay;
    if (isAudioStalled_.load() || audioPending_.load()) {
        const double diff = wall - videoMediaTime_.load();
        if (diff > 0) desired += diff;
    } else if (auto heard = heardAudioClock(wall)) {
        clock = *heard;
        desired = clock + delay;
    }
    // One word of capture keeps the predicate in std::function's own storage: no allocation per
    // refresh on the draw path.
    auto isDue = [desired](const MEFrame& frame) {
        return desired >= frame.seconds();  // NaN compares false: not due
    };
    auto frame = tracks.video->nextFrame(isDue);
    if (frame) {
        shownLateness_ = clock + delay - frame->seconds();
        pictureSinceSeek_.store(true);
    }
    if (frame && frame->seconds() + kLateFrameSeconds < clock + delay)
        tracks.video->nextFrame(nullptr);
    return frame;
}

// Start in sync: after an open or a seek the sound waits until the first picture is decoded and
// queued. However long the decoder takes to get there (a cut that starts mid-GOP decodes its
// pre-roll from the key frame first), sound and picture then start together, instead of the
// sound running ahead and the pictures trailing it and being skipped to catch up.
bool RenderClock::firstPictureReady(const SourceTracks& tracks, double wall, bool seekPending) {
    if (!awaitingFirstPicture_.load(std::memory_order_acquire)) return true;
    double since = firstPictureWaitSince_.load();
    if (since == 0) {
        firstPictureWaitSince_.compare_exchange_strong(since, wall);
        since = firstPictureWaitSince_.load();
    }
    // While a seek is pending the queues may still hold what came before it.
    if (seekPending && wall - since <= kFirstPictureWaitSeconds) return false;
    // (A video that has ended gives no picture; trackFinished lets the sound go then.) Queued,
    // the picture still has to reach the screen, and the first one a view draws can take a
    // tenth of a second: the sound waits until the view says it is shown, or not much longer
    // than that when no view shows it (hidden, in the background).
    bool ready = !tracks.video || wall - since > kFirstPictureWaitSeconds;
    if (!ready && tracks.video->queuedFrameCount() > 0) {
        double queued = firstPictureQueuedAt_.load();
        if (queued == 0) {
            firstPictureQueuedAt_.compare_exchange_strong(queued, wall);
            queued = firstPictureQueuedAt_.load();
        }
        ready = firstPictureShown_.load() || wall - queued > kFirstPictureShowSeconds;
    }
    if (ready) awaitingFirstPicture_.store(false, std::memory_order_release);
    return ready;
}

void RenderClock::awaitFirstPicture() {
    firstPictureWaitSince_ = 0;
    firstPictureQueuedAt_ = 0;
    firstPictureShown_ = false;
    shownLateness_ = 0;
    awaitingFirstPicture_.store(true, std::memory_order_release);
}

std::optional<double> RenderClock::heardAudioClock(double wall) const {
    if (isAudioStalled_.load() || audioPending_.load()) return std::nullopt;
    // A refresh asked about ahead of time reads the clock as it will be then (AudioClock::at).
    auto handedOn = audioClock_.at(wall, platform::mediaClockSeconds());
    if (!handedOn) return std::nullopt;
    return *handedOn - outputLatency_.load();
}

std::optional<double> RenderClock::runningClock(double wall) const {
    if (awaitingFirstPicture_.load(std::memory_order_acquire)) return std::nullopt;
    auto heard = heardAudioClock(wall);
    if (!heard) return std::nullopt;
    return *heard + options_->audioDelay.load();
}

double RenderClock::currentPlaybackTime() const {
    const auto heard = heardAudioClock(platform::mediaClockSeconds());
    if (!heard) return currentPlaybackTime_.load();
    return std::max(*heard, handOverFloor_.load());
}

void RenderClock::setAudioTime(MediaTime time) {
    // Until the sound of the new place goes out, what the output reports is the rest of a frame
    // from before the seek: a time that would move the clock back to where the seek left.
    if (isAudioStalled_.load() || awaitingSound_.load()) return;
    currentPlaybackTime_ = time.seconds();
    audioClock_.report(time.seconds(), platform::mediaClockSeconds());
}

void RenderClock::setVideoTime(MediaTime time) {
    if (!isAudioStalled_.load() && !audioPending_.load()) return;
    if (!pictureSinceSeek_.load()) return;
    currentPlaybackTime_ = time.seconds() - options_->audioDelay.load();
    videoMediaTime_ = platform::mediaClockSeconds();
}

void RenderClock::standAt(double seconds) {
    currentPlaybackTime_ = seconds;
    handOverFloor_ = -std::numeric_limits<double>::infinity();
    audioClock_.reset();
}

void RenderClock::tracksMade(bool hasAudio) { isAudioStalled_ = !hasAudio; }

void RenderClock::seekRequested(double seconds, bool hasAudio) {
    pictureSinceSeek_.store(false);
    currentPlaybackTime_ = seconds;
    handOverFloor_ = -std::numeric_limits<double>::infinity();
    awaitingSound_ = true;
    audioPending_ = false;
    audioClock_.reset();
    awaitFirstPicture();
    isAudioStalled_ = !hasAudio;
}

void RenderClock::trackFinished(MediaType type) {
    if (type == MediaType::audio) isAudioStalled_ = true;
    // No picture is coming: the sound need not wait for one.
    if (type == MediaType::video) awaitingFirstPicture_.store(false);
}

void RenderClock::restart(bool hasAudio) {
    handOverFloor_ = -std::numeric_limits<double>::infinity();
    awaitingSound_ = true;
    audioPending_ = false;
    audioClock_.reset();
    isAudioStalled_ = !hasAudio;
}

}  // namespace zv

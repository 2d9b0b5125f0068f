#include "sysplayer/OrvAVPlayer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "engine/source/LocalFileInput.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "player/OrvPlayerManager.h"
#include "sysplayer/AVMediaPlayerTrack.h"

extern "C" {
#include <libavutil/error.h>
}

namespace zv {

using platform::MainQueue;

namespace {

constexpr const char* kAVMoviePlayerDomain = "AVMoviePlayer";
// Codes of failures that come without an error of their own.
constexpr int64_t kNoPipelineCode = -1;
constexpr int64_t kRefusedCode = -2;
// A loaded range ending this close to the duration reaches the end of the media.
constexpr double kEndToleranceSeconds = 0.001;

// A URL as playbin takes it: URIs as they are, file paths made absolute file URIs.
std::string uriOf(const std::string& url) {
    if (url.find("://") != std::string::npos) return url;
    gchar* uri = gst_filename_to_uri(url.c_str(), nullptr);
    if (!uri) return url;
    std::string result(uri);
    g_free(uri);
    return result;
}

ErrorPtr errorOf(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    ErrorPtr result;
    if (error && error->domain == PlaybinPlayer::refusalDomain()) {
        // A file refused for what it names: reported as our engine reports the same file.
        result = makeError(OrvPlayerErrorCode::formatOpenInput, AVERROR(EPERM));
    } else if (error) {
        platform::Error::UserInfo info;
        info[platform::Error::kLocalizedDescriptionKey] =
            std::string(error->message ? error->message : "");
        if (debug) info["debug"] = std::string(debug);
        if (GST_MESSAGE_SRC(message))
            info["element"] = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
        result = std::make_shared<platform::Error>(g_quark_to_string(error->domain),
                                                   int64_t(error->code), std::move(info));
        g_error_free(error);
    }
    g_free(debug);
    return result;
}

}  // namespace

// --- construction ---

std::shared_ptr<OrvAVPlayer> OrvAVPlayer::make(const std::string& url,
                                               std::shared_ptr<OrvOptions> options) {
    std::shared_ptr<OrvAVPlayer> player(new OrvAVPlayer(url, std::move(options)));
    player->installMessageHandler();
    return player;
}

void OrvAVPlayer::registerPlayerType() {
    OrvPlayerManager::registerPlayerType(
        OrvPlayerManager::kOrvAVPlayer,
        [](const std::string& url,
           std::shared_ptr<OrvOptions> options) -> std::shared_ptr<MediaPlayerProtocol> {
            return OrvAVPlayer::make(url, std::move(options));
        });
}

OrvAVPlayer::OrvAVPlayer(const std::string& url, std::shared_ptr<OrvOptions> options)
    : options_(std::move(options)),
      playerView_(new OrvAVPlayerView(options_)),
      pipeline_(playerView_->player()),
      url_(url) {}

OrvAVPlayer::~OrvAVPlayer() {
    pipeline_->setMessageHandler(nullptr);
    pipeline_->unload();
    if (playerView_) {
        playerView_->setPaused(true);
        playerView_->hide();
        // Deferred: the view may be inside one of its own event handlers right now.
        playerView_->setParent(nullptr);
        playerView_->deleteLater();
    }
}

void OrvAVPlayer::installMessageHandler() {
    pipeline_->setMessageHandler([weak = weak_from_this()](const PlaybinMessage& message) {
        // Held while the message is handled: a delegate may drop its last reference meanwhile.
        if (auto self = weak.lock()) self->handleMessage(message);
    });
}

void OrvAVPlayer::installBufferDurationObserver() {
    options_->preferredForwardBufferDuration.setObserver(
        [weak = weak_from_this()](const double&, const double& seconds) {
            MainQueue::deliverOnMain(weak, [seconds](OrvAVPlayer& p) {
                p.preferredForwardBufferDuration_ = seconds;
                if (p.pipeline_->playbin() && seconds > 0)
                    g_object_set(p.pipeline_->playbin(), "buffer-duration",
                                 gint64(seconds * GST_SECOND), nullptr);
            });
        });
}

// --- read-only values ---

std::pair<double, double> OrvAVPlayer::naturalSize() const {
    const int current = pipeline_->currentStream(PlaybinPlayer::StreamKind::video);
    if (!itemReady_ || current < 0) return {0, 0};
    return AVMediaPlayerTrack::make(pipeline_, MediaType::video, current)->naturalSize();
}

double OrvAVPlayer::currentPlaybackTime() const {
    if (shouldSeekTo_ > 0) {
        // Issued and flushed, the seek's first picture may be on the screen, and the new place
        // playing, before its completion reaches this thread: from that picture on, the
        // pipeline says where playback is.
        if (seekPending_ && !seekWaitsForItem_ && pipeline_->hasPictureSinceFlush())
            if (auto at = pipeline_->position()) return *at;
        return shouldSeekTo_;
    }
    if (!isPreparedToPlay_) return 0;
    return pipeline_->position().value_or(0);
}

bool OrvAVPlayer::isPlaying() const {
    return pipeline_->isRunning() || playbackState_ == MediaPlaybackState::playing;
}

bool OrvAVPlayer::isSeekable() const { return itemReady_ && pipeline_->isSeekable(); }

bool OrvAVPlayer::isMuted() const {
    gboolean muted = FALSE;
    if (auto* playbin = pipeline_->playbin()) g_object_get(playbin, "mute", &muted, nullptr);
    return muted;
}

void OrvAVPlayer::setMuted(bool muted) {
    if (auto* playbin = pipeline_->playbin())
        g_object_set(playbin, "mute", gboolean(muted), nullptr);
}

void OrvAVPlayer::setPlaybackRate(float rate) {
    playbackRate_ = rate;
    if (playbackState_ == MediaPlaybackState::playing) applyRateIfPlaying();
}

void OrvAVPlayer::setPlaybackVolume(float volume) {
    playbackVolume_ = volume;
    auto* playbin = pipeline_->playbin();
    if (!playbin) return;
    gdouble current = 0;
    g_object_get(playbin, "volume", &current, nullptr);
    if (current != gdouble(volume)) g_object_set(playbin, "volume", gdouble(volume), nullptr);
}

ContentMode OrvAVPlayer::contentMode() const {
    return playerView_ ? playerView_->playerContentMode() : ContentMode::scaleAspectFit;
}

void OrvAVPlayer::setContentMode(ContentMode mode) {
    if (playerView_) playerView_->setPlayerContentMode(mode);
}

// --- operations ---

void OrvAVPlayer::prepare() {
    if (!MainQueue::isMainThread()) {
        MainQueue::deliverOnMain(weak_from_this(), [](OrvAVPlayer& p) { p.prepare(); });
        return;
    }
    options_->starTime = platform::mediaClockSeconds();
    reportBuffering(0);
    // Setting the item: seeks of the item before are cancelled, looping is decided now.
    cancelPendingSeeks();
    isLooping_ = options_->isLoopPlay.load();
    loopCount_ = 0;
    itemReady_ = false;
    reportedPrepared_ = false;
    reportedFailure_ = false;
    buffering_ = false;
    error_ = nullptr;
    setPlaybackVolume(playbackVolume_);
    options_->openTime = platform::mediaClockSeconds();
    if (!pipeline_->isUsable()) {
        failed(failureWithoutError(kNoPipelineCode, pipeline_->unusableReason()));
        return;
    }
    const bool loaded = pipeline_->load(uriOf(url_), options_->avOptions);
    // The subtitle files of the item: beside the film, and those given with it.
    pipeline_->subtitles().setItem(LocalFileInput::pathFromURL(url_), options_->subtitleFiles,
                                   options_->subtitleDisable);
    if (!loaded) {
        // The refusal is normally on the bus already (queued before this); if it is not, the
        // item fails without an error of its own.
        MainQueue::post([weak = weak_from_this(), run = pipeline_->run()] {
            auto p = weak.lock();
            if (!p || p->reportedFailure_ || p->pipeline_->run() != run) return;
            p->failed(failureWithoutError(kRefusedCode, "the media could not be opened"));
        });
    }
}

void OrvAVPlayer::play() { setPlaybackState(MediaPlaybackState::playing); }

void OrvAVPlayer::pause() { setPlaybackState(MediaPlaybackState::paused); }

void OrvAVPlayer::seek(double time, SeekCompletion completion) {
    if (std::isnan(time) || time < 0) return;
    shouldSeekTo_ = time;
    // A seek started while another is in flight returns to the state from before the first.
    if (playbackState_ != MediaPlaybackState::seeking) stateBeforeSeek_ = playbackState_;
    // The earlier seek is superseded: it ends unfinished, the new one completes.
    auto superseded = std::exchange(seekCompletion_, std::move(completion));
    seekPending_ = true;
    setPlaybackState(MediaPlaybackState::seeking);
    reportBuffering(0);
    if (superseded) superseded(false);
    if (!pipeline_->isLoaded()) {
        completeSeek(false);  // nothing to seek in
        return;
    }
    if (!itemReady_) {
        seekWaitsForItem_ = true;  // issued once the item is ready
        return;
    }
    issueSeek();
}

void OrvAVPlayer::issueSeek() {
    seekWaitsForItem_ = false;
    const bool ok =
        pipeline_->seek(shouldSeekTo_, pipeline_->appliedRate(), options_->isAccurateSeek.load());
    seekEpoch_ = pipeline_->seekEpoch();
    if (!ok) completeSeek(false);
}

void OrvAVPlayer::completeSeek(bool finished) {
    if (!seekPending_) return;
    seekPending_ = false;
    auto completion = std::move(seekCompletion_);
    seekCompletion_ = nullptr;
    shouldSeekTo_ = 0;
    setPlaybackState(stateBeforeSeek_);
    if (completion) completion(finished);
}

void OrvAVPlayer::cancelPendingSeeks() {
    seekWaitsForItem_ = false;
    if (!seekPending_) return;
    seekPending_ = false;
    shouldSeekTo_ = 0;
    if (auto completion = std::exchange(seekCompletion_, nullptr)) completion(false);
}

void OrvAVPlayer::shutdown() {
    isPreparedToPlay_ = false;
    setPlaybackState(MediaPlaybackState::stopped);
    setLoadState(MediaLoadState::idle);
    cancelPendingSeeks();
    pipeline_->unload();
    itemReady_ = false;
    loopCount_ = 0;
}

void OrvAVPlayer::replace(const std::string& url, std::shared_ptr<OrvOptions> options) {
    shutdown();
    url_ = url;
    options_ = std::move(options);
    if (playerView_) playerView_->setOptions(options_);
    // Applies the options' value at once and follows every later change.
    installBufferDurationObserver();
}

void OrvAVPlayer::enterBackground() {
    if (playerView_) playerView_->detachPlayer();
}

void OrvAVPlayer::enterForeground() {
    if (playerView_) playerView_->attachPlayer();
}

void OrvAVPlayer::currentFrameImage(std::function<void(std::optional<StillImage>)> handler) {
    std::optional<StillImage> image;
    if (itemReady_ && isPreparedToPlay_) {
        if (auto picture = pipeline_->latestPicture()) image = picture->makeImage();
    }
    if (handler) handler(std::move(image));
}

std::vector<std::shared_ptr<MediaPlayerTrack>> OrvAVPlayer::tracks(MediaType type) const {
    std::vector<std::shared_ptr<MediaPlayerTrack>> result;
    if (!itemReady_) return result;
    const int count = pipeline_->streamCount(PlaybinPlayer::streamKindOf(type));
    for (int i = 0; i < count; ++i) result.push_back(AVMediaPlayerTrack::make(pipeline_, type, i));
    if (type == MediaType::subtitle)
        for (auto& file : pipeline_->subtitles().files()) result.push_back(file);
    return result;
}

void OrvAVPlayer::select(const std::shared_ptr<MediaPlayerTrack>& track) {
    if (auto file = std::dynamic_pointer_cast<SubtitleTrack>(track)) {
        if (pipeline_->subtitles().showFile(file)) refreshSubtitles();
        return;
    }
    auto avTrack = std::dynamic_pointer_cast<AVMediaPlayerTrack>(track);
    if (!avTrack || !itemReady_) return;
    if (avTrack->mediaType() == MediaType::subtitle) {
        // Every text stream is read; choosing one only changes which the view is fed.
        if (pipeline_->subtitles().showStream(avTrack->index())) refreshSubtitles();
        return;
    }
    pipeline_->setCurrentStream(PlaybinPlayer::streamKindOf(avTrack->mediaType()),
                                avTrack->index());
}

void OrvAVPlayer::deselectSubtitles() {
    pipeline_->subtitles().hide();
    refreshSubtitles();
}

std::shared_ptr<MediaPlayerTrack> OrvAVPlayer::addSubtitleFile(const std::string& path) {
    auto track = pipeline_->subtitles().addFile(path);
    refreshSubtitles();
    return track;
}

bool OrvAVPlayer::subtitlesVisible() const {
    return playerView_ ? playerView_->subtitlesVisible() : false;
}

void OrvAVPlayer::setSubtitlesVisible(bool visible) {
    if (playerView_) playerView_->setSubtitlesVisible(visible);
}

double OrvAVPlayer::subtitleDelay() const { return options_->subtitleDelay.load(); }

void OrvAVPlayer::setSubtitleDelay(double seconds) {
    options_->subtitleDelay = seconds;
    refreshSubtitles();
}

void OrvAVPlayer::setSubtitleBottomInset(int pixels) {
    if (playerView_) playerView_->setSubtitleBottomInset(pixels);
}

void OrvAVPlayer::refreshSubtitles() {
    if (playerView_) playerView_->refreshSubtitles();
}

// --- bus messages ---

void OrvAVPlayer::handleMessage(const PlaybinMessage& stamped) {
    GstMessage* message = stamped.message.get();
    // Element messages of the pipeline's parts are of no interest; state, buffering, end and
    // failure are told by the pipeline as a whole.
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            failed(errorOf(message));
            break;
        case GST_MESSAGE_EOS:
            endOfStream(stamped.seekEpoch);
            break;
        case GST_MESSAGE_ASYNC_DONE:
            asyncDone(stamped.seekEpoch);
            break;
        case GST_MESSAGE_BUFFERING: {
            gint percent = 100;
            gst_message_parse_buffering(message, &percent);
            buffering_ = percent < 100;
            if (buffering_) {
                bufferFlagsChanged(true, false, false);
            } else {
                bufferFlagsChanged(false, true, true);
            }
            loadedRangesChanged();
            break;
        }
        default:
            break;
    }
}

void OrvAVPlayer::asyncDone(uint64_t seekEpoch) {
    if (!itemReady_) {
        itemReady_ = true;
        itemReady();
        if (reportedFailure_) return;
    } else if (seekPending_ && !seekWaitsForItem_ && seekEpoch >= seekEpoch_) {
        completeSeek(true);
    }
    loadedRangesChanged();
    // Prerolled without a buffering pause: the pipeline is likely to keep up.
    if (!buffering_) bufferFlagsChanged(false, true, false);
}

void OrvAVPlayer::itemReady() {
    options_->findTime = platform::mediaClockSeconds();
    // Without a video stream that reached our picture sink there is nothing this player shows.
    if (pipeline_->streamCount(PlaybinPlayer::StreamKind::video) == 0 ||
        !pipeline_->hasVideoCaps()) {
        failed(makeError(OrvPlayerErrorCode::videoTracksUnplayable));
        return;
    }
    if (pipeline_->streamCount(PlaybinPlayer::StreamKind::audio) > 1)
        pipeline_->setCurrentStream(PlaybinPlayer::StreamKind::audio, 0);
    duration_ = pipeline_->durationSeconds().value_or(0);
    // A stream marked default is shown, else a file given with the film.
    pipeline_->subtitles().setPictureSize(naturalSize());
    pipeline_->subtitles().itemReady();
    isPreparedToPlay_ = true;
    if (playerView_) {
        playerView_->setDrawableSize(naturalSize());
        // The view pulls pictures from now on, so the first one shows while still paused.
        playerView_->setPaused(false);
    }
    if (!reportedPrepared_) {
        reportedPrepared_ = true;
        if (auto d = lockedDelegate()) d->playerPrepared(*this);
    }
    if (seekWaitsForItem_ && seekPending_) issueSeek();
}

void OrvAVPlayer::endOfStream(uint64_t seekEpoch) {
    // The end of the media before a seek that has been issued since is not the end any more.
    if (seekPending_ && seekEpoch < seekEpoch_) return;
    if (!isLooping_) {
        setPlaybackState(MediaPlaybackState::finished);
        return;
    }
    // Looping: start over from the beginning and count the pass.
    pipeline_->seek(0, pipeline_->appliedRate(), false);
    ++loopCount_;
    if (auto d = lockedDelegate()) d->playerLooped(*this, loopCount_);
}

void OrvAVPlayer::failed(ErrorPtr error) {
    if (reportedFailure_) return;
    reportedFailure_ = true;
    // A failure always reaches the host with an error: without one it would read as the end.
    if (!error) error = failureWithoutError(kRefusedCode, "playback failed");
    error_ = error;
    if (auto d = lockedDelegate()) d->playerFinished(*this, error);
}

ErrorPtr OrvAVPlayer::failureWithoutError(int64_t code, const std::string& description) {
    return std::make_shared<platform::Error>(
        kAVMoviePlayerDomain, code,
        platform::Error::UserInfo{{platform::Error::kLocalizedDescriptionKey, description}});
}

// --- buffering ---

int OrvAVPlayer::bufferingProgressFor(double loadedSeconds, double preferredSeconds,
                                      bool reachesEnd) {
    if (reachesEnd || preferredSeconds <= 0) return 100;
    const double percent = std::min(100.0, loadedSeconds * 100.0 / preferredSeconds);
    return percent > 0 ? int(percent) : 0;
}

void OrvAVPlayer::loadedRangesChanged() {
    const double now = pipeline_->position().value_or(0);
    const auto end = pipeline_->loadedRangeEnd(now);
    if (!end) return;
    playableTime_ = *end;
    if (!(playableTime_ > 0)) return;
    double loaded = playableTime_;
    if (shouldSeekTo_ > 0) {
        loaded = playableTime_ - shouldSeekTo_;
        if (loaded <= 0) return;
    } else if (isPreparedToPlay_) {
        loaded = playableTime_ - now;
        if (loaded <= 0) return;
    }
    const bool reachesEnd = duration_ > 0 && playableTime_ >= duration_ - kEndToleranceSeconds;
    const int progress = bufferingProgressFor(loaded, preferredForwardBufferDuration_, reachesEnd);
    bufferingProgress_ = progress;
    if (auto d = lockedDelegate()) d->playerBufferingChanged(*this, progress);
    if (bufferingProgress_ > 99) setLoadState(MediaLoadState::playable);
}

void OrvAVPlayer::bufferFlagsChanged(bool empty, bool likelyToKeepUp, bool full) {
    if (empty) {
        setLoadState(MediaLoadState::loading);
    } else if (likelyToKeepUp || full) {
        setLoadState(MediaLoadState::playable);
    }
}

void OrvAVPlayer::reportBuffering(int progress) {
    bufferingProgress_ = progress;
    if (auto d = lockedDelegate()) d->playerBufferingChanged(*this, progress);
}

// --- states ---

void OrvAVPlayer::setLoadState(MediaLoadState state) {
    if (loadState_ == state) return;
    loadState_ = state;
    stateReaction();
    if (state == MediaLoadState::idle || state == MediaLoadState::loading) reportBuffering(0);
}

void OrvAVPlayer::setPlaybackState(MediaPlaybackState state) {
    if (playbackState_ == state) return;
    playbackState_ = state;
    stateReaction();
    if (state == MediaPlaybackState::finished) {
        if (auto d = lockedDelegate()) d->playerFinished(*this, nullptr);
    }
}

void OrvAVPlayer::stateReaction() {
    if (playbackState_ == MediaPlaybackState::playing) {
        // Only a playable item is started; while data is short the pipeline waits paused
        // (GStreamer plays on regardless and stutters).
        const bool playable = loadState_ == MediaLoadState::playable;
        pipeline_->setPlaying(playable);
        if (playable) applyRateIfPlaying();
    } else {
        pipeline_->setPlaying(false);
    }
    if (auto d = lockedDelegate()) d->playerStateChanged(*this);
}

void OrvAVPlayer::applyRateIfPlaying() {
    // Rates at or below 0 (reverse play) are kept but not applied: the pipeline plays forward.
    if (!itemReady_ || loadState_ != MediaLoadState::playable || !(playbackRate_ > 0) ||
        double(playbackRate_) == pipeline_->appliedRate())
        return;
    pipeline_->seek(pipeline_->position().value_or(0), double(playbackRate_), true);
}

}  // namespace zv

#include "player/OrvMEPlayer.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioGraphPlayer.h"
#include "engine/pipeline/FFPlayerItemTrack.h"
#include "engine/source/MEPlayerDelegate.h"
#include "engine/source/MEPlayerItem.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/gpu/MainScreen.h"
#include "player/OrvPlayerManager.h"
#include "video/MetalPlayView.h"

namespace zv {

using platform::MainQueue;

namespace {
bool isQuarterTurn(double rotation) { return rotation == 90 || rotation == 270; }
}  // namespace

template <class F>
void OrvMEPlayer::deliverForCurrentItem(uint64_t generation, F&& step) {
    // A report of a media source that has since been shut down or replaced may still be queued;
    // it must not act on the new media (a second "finished" would skip a playlist entry).
    MainQueue::deliverOnMain(weak_from_this(),
                             [generation, step = std::forward<F>(step)](OrvMEPlayer& p) mutable {
                                 if (p.itemGeneration_.load() == generation) step(p);
                             });
}

// The media source's delegate: one per wiring, stamped with the generation it belongs to, so
// that reports of an earlier media source are told apart from the current one's.
class OrvMEPlayer::SourceDelegate final : public MEPlayerDelegate {
  public:
    SourceDelegate(std::weak_ptr<OrvMEPlayer> player, uint64_t generation)
        : player_(std::move(player)), generation(generation) {}
    void sourceOpened() override {
        if (auto p = player_.lock()) p->onSourceOpened(generation);
    }
    void sourceFailed(ErrorPtr error) override {
        if (auto p = player_.lock()) p->onSourceFailed(generation, std::move(error));
    }
    void sourceFinished(MediaType type, bool allSatisfy) override {
        if (auto p = player_.lock()) p->onSourceFinished(generation, type, allSatisfy);
    }
    void sourceLoadingChanged(const LoadingState& state) override {
        if (auto p = player_.lock()) p->onSourceLoadingChanged(generation, state);
    }
    void sourceSeekPictureQueued() override {
        if (auto p = player_.lock()) p->onSourceSeekPictureQueued(generation);
    }
    void sourceTrackFailed(MediaType type, ErrorPtr error) override {
        if (auto p = player_.lock()) p->onSourceTrackFailed(generation, type, std::move(error));
    }

  private:
    std::weak_ptr<OrvMEPlayer> player_;

  public:
    const uint64_t generation;
};

std::shared_ptr<OrvMEPlayer> OrvMEPlayer::make(const std::string& url,
                                               std::shared_ptr<OrvOptions> options) {
    std::shared_ptr<OrvMEPlayer> player(new OrvMEPlayer(url, std::move(options)));
    player->wire();
    return player;
}

void OrvMEPlayer::registerPlayerType() {
    OrvPlayerManager::registerPlayerType(
        OrvPlayerManager::kOrvMEPlayer,
        [](const std::string& url,
           std::shared_ptr<OrvOptions> options) -> std::shared_ptr<MediaPlayerProtocol> {
            return OrvMEPlayer::make(url, std::move(options));
        });
}

OrvMEPlayer::OrvMEPlayer(const std::string& url, std::shared_ptr<OrvOptions> options)
    : audioOutput_(std::make_unique<AudioGraphPlayer>()),
      playerItem_(MEPlayerItem::make(url, options)),
      videoOutput_(new MetalPlayView(options)),
      options_(std::move(options)) {
    // The sound of a start or a seek waits for its first picture to be on the screen.
    shownConnection_ =
        QObject::connect(videoOutput_.data(), &MetalPlayView::pictureOnScreen, videoOutput_.data(),
                         [this] { playerItem_->pictureShown(); });
    presentedConnection_ = QObject::connect(
        videoOutput_.data(), &MetalPlayView::picturePresented, videoOutput_.data(),
        [this](double pictureSeconds, double) { picturePresented(pictureSeconds); });
    moveGuard_.setSingleShot(true);
    moveGuard_.setInterval(kMoveGuardMs);
    QObject::connect(&moveGuard_, &QTimer::timeout, [this] {
        if (move_) endMove(move_->completed && move_->finished);
    });
}

OrvMEPlayer::~OrvMEPlayer() {
    QObject::disconnect(shownConnection_);  // the view outlives this player a little
    QObject::disconnect(presentedConnection_);
    shutdown();
    playerItem_->setDelegate({});
    if (videoOutput_) {
        videoOutput_->setRenderSource({});
        videoOutput_->setPaused(true);
        videoOutput_->hide();
        // Deferred: the view may be inside one of its own event handlers right now.
        videoOutput_->setParent(nullptr);
        videoOutput_->deleteLater();
    }
    audioOutput_->setPaused(true);
    audioOutput_->setRenderSource({});
}

void OrvMEPlayer::wireSourceDelegate() {
    sourceDelegate_ = std::make_shared<SourceDelegate>(weak_from_this(), itemGeneration_.load());
    playerItem_->setDelegate(sourceDelegate_);
}

void OrvMEPlayer::wire() {
    // The audio reports what it has handed to the device; what is heard is one device buffer
    // (the output's latency figure) behind, and the picture goes with what is heard
    // (bench/sync_probe measures it).
    playerItem_->setOutputLatency(audioOutput_->latencySeconds());
    wireSourceDelegate();
    audioOutput_->setRenderSource(playerItem_);
    if (videoOutput_) {
        videoOutput_->setRenderSource(playerItem_);
        videoOutput_->setOptions(options_);
        videoOutput_->setSubtitleFeed(playerItem_->subtitleFeed());
    }
}

// --- read-only values ---

double OrvMEPlayer::duration() const { return playerItem_->duration(); }

std::pair<double, double> OrvMEPlayer::naturalSize() const {
    auto size = playerItem_->naturalSize();
    if (isQuarterTurn(playerItem_->rotation())) std::swap(size.first, size.second);
    return size;
}

double OrvMEPlayer::currentPlaybackTime() const { return playerItem_->currentPlaybackTime(); }

bool OrvMEPlayer::isSeekable() const { return playerItem_->isSeekable() && duration() > 0; }

QWidget* OrvMEPlayer::view() const { return videoOutput_.data(); }

// --- forwarded settings ---

bool OrvMEPlayer::isMuted() const { return audioOutput_->isMuted(); }
void OrvMEPlayer::setMuted(bool muted) { audioOutput_->setIsMuted(muted); }
float OrvMEPlayer::playbackVolume() const { return audioOutput_->volume(); }
void OrvMEPlayer::setPlaybackVolume(float volume) { audioOutput_->setVolume(volume); }

void OrvMEPlayer::setPlaybackRate(float rate) {
    playbackRate_ = rate;
    // Video follows by itself: the media source paces frames by the audio clock.
    audioOutput_->setPlaybackRate(rate);
    // Media time passes faster through the device buffer at a higher rate.
    playerItem_->setOutputLatency(audioOutput_->latencySeconds());
}

ContentMode OrvMEPlayer::contentMode() const {
    return videoOutput_ ? videoOutput_->contentMode() : ContentMode::scaleToFill;
}
void OrvMEPlayer::setContentMode(ContentMode mode) {
    if (videoOutput_) videoOutput_->setContentMode(mode);
}

// --- operations ---

void OrvMEPlayer::prepare() {
    // Prepared again after a shutdown: reports from now on belong to the current generation.
    if (!sourceDelegate_ || sourceDelegate_->generation != itemGeneration_.load())
        wireSourceDelegate();
    playerItem_->prepare();
    bufferingProgress_ = 0;
    if (auto d = lockedDelegate()) d->playerBufferingChanged(*this, 0);
}

void OrvMEPlayer::play() {
    if (resyncOnPlay_ && std::isfinite(shownSeconds_) &&
        playbackState() != MediaPlaybackState::playing) {
        // Sound and picture part after steps: both start again from the picture shown.
        resyncOnPlay_ = false;
        settleBeforeStep_ = false;
        seek(shownSeconds_, nullptr);
        stateBeforeSeek_ = MediaPlaybackState::playing;
        return;
    }
    setPlaybackState(MediaPlaybackState::playing);
}

void OrvMEPlayer::pause() { setPlaybackState(MediaPlaybackState::paused); }

void OrvMEPlayer::seek(double time, SeekCompletion completion) {
    // Nowhere to go: not a time (NaN, infinite) or before the start.
    if (!std::isfinite(time) || time < 0) return;
    const MediaPlaybackState current = playbackState();
    if (current != MediaPlaybackState::seeking) stateBeforeSeek_ = current;
    setPlaybackState(MediaPlaybackState::seeking);
    reportBuffering(0, itemGeneration_.load());
    if (time >= duration() && options_->isLoopPlay.load()) time = 0;
    // What is left of the sound of the old place is not played after the seek.
    audioOutput_->flush();
    // A seek of the user's goes elsewhere: steps asked for before it are moot. (The settling
    // seek of a step keeps the steps: runNextStep takes the step off the queue only after it.)
    if (!settling_) dropSteps();
    // Sound and picture start together from the seek's target.
    resyncOnPlay_ = false;
    const uint64_t token = beginMove();
    std::weak_ptr<OrvMEPlayer> weak = weak_from_this();
    const uint64_t generation = itemGeneration_.load();
    playerItem_->seek(time, [weak, generation, token,
                             completion = std::move(completion)](bool finished) {
        MainQueue::deliverOnMain(weak, [generation, token, completion, finished](OrvMEPlayer& p) {
            // A seek of media that has been replaced meanwhile is moot.
            if (p.itemGeneration_.load() != generation) return;
            p.setPlaybackState(p.stateBeforeSeek_);
            if (completion) completion(finished);
            p.moveCompleted(token, finished);
        });
    });
}

void OrvMEPlayer::shutdown() {
    {
        // From here on, reports still coming from the media source being shut down are stale.
        std::lock_guard lock(sourceMutex_);
        ++itemGeneration_;
    }
    setPlaybackState(MediaPlaybackState::stopped);
    setLoadState(MediaLoadState::idle);
    isPreparedToPlay_ = false;
    loopCount_ = 0;
    dropSteps();
    if (move_) endMove(false);
    shownSeconds_ = NAN;
    settleBeforeStep_ = false;
    resyncOnPlay_ = false;
    playerItem_->shutdown();
    options_->clearStatistics();
}

void OrvMEPlayer::replace(const std::string& url, std::shared_ptr<OrvOptions> options) {
    shutdown();
    playerItem_->setDelegate({});
    playerItem_ = MEPlayerItem::make(url, options);
    options_ = std::move(options);
    // New media starts at its first pass again (shutdown cleared the count).
    loopCount_ = 1;
    wire();
}

void OrvMEPlayer::enterBackground() { playerItem_->setBackground(true); }

void OrvMEPlayer::enterForeground() { playerItem_->setBackground(false); }

void OrvMEPlayer::currentFrameImage(std::function<void(std::optional<StillImage>)> handler) {
    std::optional<StillImage> image;
    if (videoOutput_) {
        if (const auto& picture = videoOutput_->pixelBuffer()) image = picture->makeImage();
    }
    if (handler) handler(std::move(image));
}

QImage OrvMEPlayer::pictureShown(bool withSubtitles) {
    return videoOutput_ ? videoOutput_->grabPicture(withSubtitles) : QImage();
}

std::vector<std::shared_ptr<MediaPlayerTrack>> OrvMEPlayer::tracks(MediaType type) const {
    // Subtitles: the film's streams and the files beside it or added.
    if (type == MediaType::subtitle) return playerItem_->subtitleTracks();
    std::vector<std::shared_ptr<MediaPlayerTrack>> result;
    for (auto& track : playerItem_->assetTracks())
        if (track->mediaType() == type) result.push_back(track);
    return result;
}

void OrvMEPlayer::select(const std::shared_ptr<MediaPlayerTrack>& track) {
    playerItem_->select(track);
    if (videoOutput_ && track && track->mediaType() == MediaType::subtitle)
        videoOutput_->refreshSubtitles();
}

void OrvMEPlayer::deselectSubtitles() {
    playerItem_->hideSubtitles();
    if (videoOutput_) videoOutput_->refreshSubtitles();
}

std::shared_ptr<MediaPlayerTrack> OrvMEPlayer::addSubtitleFile(const std::string& path) {
    auto track = playerItem_->addSubtitleFile(path);
    if (videoOutput_) videoOutput_->refreshSubtitles();
    return track;
}

bool OrvMEPlayer::subtitlesVisible() const {
    return videoOutput_ ? videoOutput_->subtitlesVisible() : false;
}

void OrvMEPlayer::setSubtitlesVisible(bool visible) {
    if (videoOutput_) videoOutput_->setSubtitlesVisible(visible);
}

double OrvMEPlayer::subtitleDelay() const { return options_->subtitleDelay.load(); }

void OrvMEPlayer::setSubtitleDelay(double seconds) {
    options_->subtitleDelay = seconds;
    if (videoOutput_) videoOutput_->refreshSubtitles();
}

void OrvMEPlayer::setSubtitleBottomInset(int pixels) {
    if (videoOutput_) videoOutput_->setSubtitleBottomInset(pixels);
}

void OrvMEPlayer::displayModeChanged() {
    if (videoOutput_) videoOutput_->displayModeChanged();
}

bool OrvMEPlayer::zoomView(int steps) { return videoOutput_ && videoOutput_->zoomSphere(steps); }

bool OrvMEPlayer::observePictures(QObject& context, PicturePresented presented,
                                  std::function<void()> onScreen) {
    if (!videoOutput_) return false;
    QObject::connect(videoOutput_, &MetalPlayView::picturePresented, &context,
                     std::move(presented));
    QObject::connect(videoOutput_, &MetalPlayView::pictureOnScreen, &context, std::move(onScreen));
    return true;
}

VideoFigures OrvMEPlayer::videoFigures() const {
    VideoFigures figures;
    auto track = playerItem_ ? playerItem_->videoTrack() : nullptr;
    if (!track) return figures;
    figures.framesPerSecond = track->fps();
    if (auto* decoding = dynamic_cast<FFPlayerItemTrack*>(track.get()))
        figures.decoder = decoding->decoderReport().hardware ? "hardware" : "software";
    return figures;
}

// --- frame steps and chapters ---

std::vector<MediaChapter> OrvMEPlayer::chapters() const { return playerItem_->chapters(); }

void OrvMEPlayer::stepFrame(int direction, SeekCompletion completion) {
    if (direction == 0 || !isPreparedToPlay() || !videoOutput_ || !playerItem_->videoTrack()) {
        if (completion) completion(false);
        return;
    }
    if (playbackState() == MediaPlaybackState::playing) pause();
    steps_.push_back({direction > 0 ? 1 : -1, std::move(completion)});
    runNextStep();
}

void OrvMEPlayer::runNextStep() {
    if (move_ || steps_.empty() || playbackState() == MediaPlaybackState::seeking) return;
    const double shown = std::isfinite(shownSeconds_) ? shownSeconds_ : currentPlaybackTime();
    if (settleBeforeStep_) {
        // Paused from playing: first the picture shown, again, with the pictures after it
        // queued afresh (the one drawn ahead left the queue when the view took it).
        settleBeforeStep_ = false;
        settling_ = true;
        seek(shown, nullptr);
        settling_ = false;
        if (move_ && std::isfinite(shownSeconds_)) move_->exactPicture = shown;
        return;
    }
    QueuedStep step = std::move(steps_.front());
    steps_.pop_front();
    resyncOnPlay_ = true;
    const uint64_t token = beginMove();
    move_->stepCompletion = std::move(step.completion);
    move_->direction = step.direction;
    move_->from = shown;
    std::weak_ptr<OrvMEPlayer> weak = weak_from_this();
    const uint64_t generation = itemGeneration_.load();
    playerItem_->stepFrame(shown, step.direction, [weak, generation, token](bool finished) {
        MainQueue::deliverOnMain(weak, [generation, token, finished](OrvMEPlayer& p) {
            if (p.itemGeneration_.load() == generation) p.moveCompleted(token, finished);
        });
    });
}

uint64_t OrvMEPlayer::beginMove() {
    // A seek over a step still on its way: that step is over, not made.
    if (move_) endMove(false);
    move_ = Move{++moveToken_};
    moveGuard_.start();
    return moveToken_;
}

void OrvMEPlayer::moveCompleted(uint64_t token, bool finished) {
    if (!move_ || move_->token != token) return;
    move_->completed = true;
    move_->finished = finished;
    checkMoveLanded();
}

void OrvMEPlayer::picturePresented(double seconds) {
    shownSeconds_ = seconds;
    if (!move_) return;
    Move& m = *move_;
    const bool same = m.pictureQueued && std::abs(seconds - m.from) < kSamePictureSeconds;
    if (m.direction > 0)
        m.landed |= seconds > m.from + kSamePictureSeconds || (m.completed && same);
    else if (m.direction < 0)
        m.landed |= seconds < m.from - kSamePictureSeconds || (m.completed && same);
    else if (m.exactPicture)
        m.landed |= std::abs(seconds - *m.exactPicture) < kSamePictureSeconds;
    else
        m.landed = true;
    // Looked at once the view's refresh is over: one refresh may present a picture drawn
    // ahead before the move and then the move's own.
    MainQueue::deliverOnMain(weak_from_this(), [](OrvMEPlayer& p) { p.checkMoveLanded(); });
}

void OrvMEPlayer::checkMoveLanded() {
    if (!move_ || !move_->completed) return;
    // A move that could not be made brings no picture.
    if (move_->finished && !move_->landed) return;
    endMove(move_->finished);
}

void OrvMEPlayer::endMove(bool finished) {
    moveGuard_.stop();
    SeekCompletion completion = std::move(move_->stepCompletion);
    move_.reset();
    if (completion) completion(finished);
    runNextStep();
}

void OrvMEPlayer::dropSteps() {
    auto steps = std::move(steps_);
    steps_.clear();
    for (auto& step : steps)
        if (step.completion) step.completion(false);
}

// --- states ---

void OrvMEPlayer::setPlaybackState(MediaPlaybackState state) {
    const MediaPlaybackState before = playbackState_.exchange(state);
    if (before == state) return;
    // The view may have taken the next picture to draw ahead: the first step seeks first.
    if (before == MediaPlaybackState::playing) settleBeforeStep_ = true;
    if (videoOutput_) videoOutput_->setPaused(state != MediaPlaybackState::playing);
    stateNotification(itemGeneration_.load());
    if (state == MediaPlaybackState::finished) {
        if (auto d = lockedDelegate()) d->playerFinished(*this, nullptr);
    }
}

void OrvMEPlayer::setLoadState(MediaLoadState state) {
    if (loadState_.exchange(state) == state) return;
    stateNotification(itemGeneration_.load());
}

void OrvMEPlayer::stateNotification(uint64_t generation) {
    deliverForCurrentItem(generation, [](OrvMEPlayer& p) {
        const bool run = p.playbackState() == MediaPlaybackState::playing &&
                         p.loadState() == MediaLoadState::playable;
        p.audioOutput_->setPaused(!run);
        if (auto d = p.lockedDelegate()) d->playerStateChanged(p);
    });
}

void OrvMEPlayer::reportBuffering(int64_t progress, uint64_t generation) {
    deliverForCurrentItem(generation, [progress](OrvMEPlayer& p) {
        p.bufferingProgress_ = progress;
        if (auto d = p.lockedDelegate()) d->playerBufferingChanged(p, int(progress));
    });
}

// --- media source callbacks ---

void OrvMEPlayer::onSourceOpened(uint64_t generation) {
    deliverForCurrentItem(generation, [](OrvMEPlayer& p) {
        // Prepared from the moment the main thread hears of it: a seek asked for before then is
        // the layer's to defer, and it carries it out once told the player is prepared.
        p.isPreparedToPlay_ = true;
        const double rotation = p.playerItem_->rotation();
        const PictureLayout layout = p.playerItem_->pictureLayout();
        if (p.options_->displayFromFilm.load()) {
            // An equirectangular film opens on the sphere; a stereo one in VR, each eye seeing
            // its own half; anything else flat. The user's pick of a mode overrides this.
            const bool stereo = layout.stereo != StereoLayout::mono;
            p.options_->display = layout.projection == Projection::equirectangular || stereo
                                      ? DisplayEnum::vr
                                      : DisplayEnum::plane;
            p.options_->stereoPerEye = stereo;
        }
        if (auto* view = p.videoOutput_.data()) {
            view->setPictureLayout(layout);
            if (p.options_->display.load() != DisplayEnum::plane) {
                view->setDrawableSize(platform::mainScreenSize());
            } else {
                auto size = p.playerItem_->naturalSize();
                if (isQuarterTurn(rotation)) std::swap(size.first, size.second);
                view->setDrawableSize(size);
            }
            if (view->boundsRotation() != -rotation)
                view->rotateByAngle(-rotation - view->boundsRotation());
            // The view starts pulling frames, so the first picture shows while still paused.
            view->setPaused(false);
        }
        if (auto d = p.lockedDelegate()) d->playerPrepared(p);
    });
}

void OrvMEPlayer::onSourceSeekPictureQueued(uint64_t generation) {
    deliverForCurrentItem(generation, [](OrvMEPlayer& p) {
        if (p.move_) p.move_->pictureQueued = true;
        // A playing view shows it now rather than at its next refresh, up to a period later. A
        // seek made while paused shows its target now too: the view stays paused after it, and
        // without this it would keep the picture of the place left. (A view paused only for the
        // seek shows it when the seek's completion starts it again.)
        const MediaPlaybackState state = p.playbackState();
        const bool pausedByUser = state == MediaPlaybackState::paused ||
                                  (state == MediaPlaybackState::seeking &&
                                   p.stateBeforeSeek_ == MediaPlaybackState::paused);
        if (p.videoOutput_ && (!p.videoOutput_->isPaused() || pausedByUser))
            p.videoOutput_->drawFrame();
    });
}

void OrvMEPlayer::onSourceFailed(uint64_t generation, ErrorPtr error) {
    deliverForCurrentItem(generation, [error](OrvMEPlayer& p) {
        if (auto d = p.lockedDelegate()) d->playerFinished(p, error);
    });
}

void OrvMEPlayer::onSourceTrackFailed(uint64_t generation, MediaType type, ErrorPtr error) {
    deliverForCurrentItem(generation, [type, error](OrvMEPlayer& p) {
        if (auto d = p.lockedDelegate()) d->playerTrackFailed(p, type, error);
    });
}

void OrvMEPlayer::onSourceFinished(uint64_t generation, MediaType type, bool allSatisfy) {
    deliverForCurrentItem(generation, [type, allSatisfy](OrvMEPlayer& p) {
        if (type == MediaType::audio) {
            p.audioOutput_->setPaused(true);
        } else if (type == MediaType::video && p.videoOutput_) {
            p.videoOutput_->setPaused(true);
        }
        if (!allSatisfy) return;
        if (p.options_->isLoopPlay.load()) {
            // The media source has already started the next pass.
            ++p.loopCount_;
            if (auto d = p.lockedDelegate()) d->playerLooped(p, int(p.loopCount_));
            p.audioOutput_->setPaused(false);
            if (p.videoOutput_) p.videoOutput_->setPaused(false);
        } else {
            p.setPlaybackState(MediaPlaybackState::finished);
        }
    });
}

void OrvMEPlayer::onSourceLoadingChanged(uint64_t generation, const LoadingState& state) {
    // The decision is made under sourceMutex_ so that a report racing with shutdown or replace
    // either lands before the reset or not at all; the reports themselves go out unlocked.
    bool notify = false;
    std::optional<int64_t> progress;
    {
        std::lock_guard lock(sourceMutex_);
        if (itemGeneration_.load() != generation) return;
        playableTime_ = state.isEndOfFile ? duration() : currentPlaybackTime() + state.loadedTime;
        const bool playing = playbackState() == MediaPlaybackState::playing;
        if (loadState() == MediaLoadState::playable) {
            if (!state.isEndOfFile && state.packetCount == 0 && state.frameCount == 0) {
                notify = loadState_.exchange(MediaLoadState::loading) != MediaLoadState::loading;
                if (playing) progress = 0;
            }
        } else {
            int64_t value;
            if (state.isPlayable) {
                notify = loadState_.exchange(MediaLoadState::playable) != MediaLoadState::playable;
                value = 100;
            } else {
                value = std::min<int64_t>(100, int64_t(state.progress));
            }
            if (playing) progress = value;
        }
    }
    if (notify) stateNotification(generation);
    if (progress) reportBuffering(*progress, generation);
}

}  // namespace zv

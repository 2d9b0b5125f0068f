#pragma once
// The player on our own media pipeline: one media source (MEPlayerItem), one audio output
// (AudioGraphPlayer) and one video view (MetalPlayView), wired so that both outputs pull their
// frames from the media source. It turns the media source's reports into the load state,
// playback state, buffering progress and loop count its host (the player layer) reads.
//
// Threads
//   main thread: every public call, the view, and every delegate callback except the buffering
//       report of prepare() and the finished report of the state rule (both made on the caller's
//       thread, which is the main thread in practice).
//   media source threads (open, read, decode, the main thread's picture takes and the sound
//       feed's worker "OrvPlayer_MEPlayerItem_sound"): the media source's reports arrive there,
//       through a SourceDelegate stamped with its wiring's generation. They take sourceMutex_,
//       write playableTime_ and loadState_ (atomics) and post everything else to the main
//       thread (isPreparedToPlay_ among it), holding the player weakly. None of them is the
//       real-time audio thread: the media source hands what its takes set off to the feed's worker.
//   real-time audio thread: only inside AudioGraphPlayer and the media source's render calls,
//       which never reach this class.
// Fields without a note are main-thread only.
//
// Frame steps: the player keeps the time of the picture the view presented last, and steps go
// from that picture, not from the clock. A step asked for while playing pauses first and, before
// stepping, seeks to the picture shown (the view may have taken the next picture from the media
// source to draw ahead, and a step from the source's queue would skip it). Steps and seeks are
// carried out one at a time: each waits for the one before to have its picture presented. After
// steps, the sound stands where the pause left it, so the next play seeks to the picture shown
// first and sound and picture start together from there.
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/model/MediaStates.h"
#include "player/MediaPlayerProtocol.h"
#include "video/MetalPlayView.h"

namespace zv {

class AudioGraphPlayer;
class MEPlayerItem;

class OrvMEPlayer final : public MediaPlayerProtocol,
                          public std::enable_shared_from_this<OrvMEPlayer> {
  public:
    // A new, unprepared player; main thread (it creates the view).
    static std::shared_ptr<OrvMEPlayer> make(const std::string& url,
                                             std::shared_ptr<OrvOptions> options);
    // Makes OrvPlayerManager able to create this type under OrvPlayerManager::kOrvMEPlayer.
    static void registerPlayerType();

    ~OrvMEPlayer() override;
    OrvMEPlayer(const OrvMEPlayer&) = delete;
    OrvMEPlayer& operator=(const OrvMEPlayer&) = delete;

    // --- MediaPlayback ---
    double duration() const override;
    std::pair<double, double> naturalSize() const override;
    double currentPlaybackTime() const override;
    void prepare() override;
    void shutdown() override;
    void seek(double time, SeekCompletion completion) override;

    // --- MediaPlayerProtocol ---
    std::weak_ptr<MediaPlayerDelegate> delegate() const override { return delegate_; }
    void setDelegate(std::weak_ptr<MediaPlayerDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    QWidget* view() const override;
    double playableTime() const override { return playableTime_.load(); }
    bool isPreparedToPlay() const override { return isPreparedToPlay_.load(); }
    MediaPlaybackState playbackState() const override { return playbackState_.load(); }
    MediaLoadState loadState() const override { return loadState_.load(); }
    bool isPlaying() const override { return playbackState() == MediaPlaybackState::playing; }
    bool isSeekable() const override;
    bool isMuted() const override;
    void setMuted(bool muted) override;
    bool allowsExternalPlayback() const override { return allowsExternalPlayback_; }
    void setAllowsExternalPlayback(bool allows) override { allowsExternalPlayback_ = allows; }
    bool usesExternalPlaybackWhileExternalScreenIsActive() const override {
        return usesExternalPlaybackWhileExternalScreenIsActive_;
    }
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) override {
        usesExternalPlaybackWhileExternalScreenIsActive_ = uses;
    }
    bool isExternalPlaybackActive() const override { return false; }
    float playbackRate() const override { return playbackRate_; }
    void setPlaybackRate(float rate) override;
    float playbackVolume() const override;
    void setPlaybackVolume(float volume) override;
    ContentMode contentMode() const override;
    void setContentMode(ContentMode mode) override;

    void replace(const std::string& url, std::shared_ptr<OrvOptions> options) override;
    void play() override;
    void pause() override;
    void enterBackground() override;
    void enterForeground() override;
    void currentFrameImage(std::function<void(std::optional<StillImage>)> handler) override;
    std::vector<std::shared_ptr<MediaPlayerTrack>> tracks(MediaType type) const override;
    void select(const std::shared_ptr<MediaPlayerTrack>& track) override;
    void deselectSubtitles() override;
    std::shared_ptr<MediaPlayerTrack> addSubtitleFile(const std::string& path) override;
    bool subtitlesVisible() const override;
    void setSubtitlesVisible(bool visible) override;
    double subtitleDelay() const override;
    void setSubtitleDelay(double seconds) override;
    void setSubtitleBottomInset(int pixels) override;
    VideoFigures videoFigures() const override;
    bool observePictures(QObject& context, PicturePresented presented,
                         std::function<void()> onScreen) override;
    void displayModeChanged() override;
    bool zoomView(int steps) override;
    QImage pictureShown(bool withSubtitles) override;
    void stepFrame(int direction, SeekCompletion completion = nullptr) override;
    std::vector<MediaChapter> chapters() const override;
    // The time of the picture the view presented last; NaN before the first.
    double shownPictureSeconds() const { return shownSeconds_; }

    int64_t loopCount() const { return loopCount_; }
    int64_t bufferingProgress() const { return bufferingProgress_; }
    const std::shared_ptr<OrvOptions>& options() const { return options_; }
    const std::shared_ptr<MEPlayerItem>& playerItem() const { return playerItem_; }
    MetalPlayView* videoOutput() const { return videoOutput_.data(); }
    AudioGraphPlayer& audioOutput() const { return *audioOutput_; }

  private:
    OrvMEPlayer(const std::string& url, std::shared_ptr<OrvOptions> options);
    void wire();  // delegate and render sources onto the current media source

    // The state rule: view pause flag, notification, finished report. No-op when unchanged.
    void setPlaybackState(MediaPlaybackState state);
    void setLoadState(MediaLoadState state);  // any thread
    // Both run on main, and only if `generation` is still current.
    void stateNotification(uint64_t generation);
    void reportBuffering(int64_t progress, uint64_t generation);
    std::shared_ptr<MediaPlayerDelegate> lockedDelegate() const { return delegate_.lock(); }
    // Runs `step` on the main thread unless the media source was shut down or replaced since
    // `generation`.
    template <class F>
    void deliverForCurrentItem(uint64_t generation, F&& step);
    void wireSourceDelegate();
    void onSourceOpened(uint64_t generation);
    void onSourceFailed(uint64_t generation, ErrorPtr error);
    void onSourceFinished(uint64_t generation, MediaType type, bool allSatisfy);
    void onSourceLoadingChanged(uint64_t generation, const LoadingState& state);
    void onSourceSeekPictureQueued(uint64_t generation);
    void onSourceTrackFailed(uint64_t generation, MediaType type, ErrorPtr error);

    // --- frame steps (see the top) ---
    // Starts the next queued step unless a seek or step is still on its way to the screen.
    void runNextStep();
    // A seek or step begins: its picture is awaited; the number tells its reports apart.
    uint64_t beginMove();
    // The seek or step `token` was carried out (or not) by the media source.
    void moveCompleted(uint64_t token, bool finished);
    // A picture was presented: the time of the picture on screen.
    void picturePresented(double seconds);
    // Finishes the move when both its completion and a picture after its start are in.
    void checkMoveLanded();
    void endMove(bool finished);
    // Steps not yet made get their completion with false.
    void dropSteps();

    // How long a seek or step may take to bring its picture before the next goes ahead anyway
    // (a step past the last picture brings none): far beyond a decode from a distant key frame.
    static constexpr int kMoveGuardMs = 5000;
    struct QueuedStep {
        int direction;
        SeekCompletion completion;
    };
    // Which picture ends a move. A picture the view drew ahead before the move may be presented
    // while it is under way (a refresh before the move's own picture is queued), so a step
    // ends only with a picture beyond the one it started from (or that one again, presented
    // after its completion: there is none beyond), and the seek before a step only with the
    // picture it went to. Any other seek ends with the first picture after it began.
    struct Move {
        uint64_t token;
        int direction = 0;                   // a step's; 0 for a seek
        double from = 0;                     // the picture a step starts from
        std::optional<double> exactPicture;  // the picture the seek before a step goes to
        bool landed = false;                 // the picture that ends it was presented
        // A picture was handed on for it (the seek's first): only then may the picture it started
        // from, presented again, end it (a step with nothing beyond); before, that is a repaint.
        bool pictureQueued = false;
        bool completed = false;
        bool finished = false;
        SeekCompletion stepCompletion;  // a step's own completion; empty for a seek
    };
    // Pictures closer than this are the same picture (their times went through doubles).
    static constexpr double kSamePictureSeconds = 0.0005;
    double shownSeconds_ = NAN;  // the picture presented last
    std::deque<QueuedStep> steps_;
    std::optional<Move> move_;  // the seek or step on its way to the screen
    uint64_t moveToken_ = 0;
    // Paused (or stopped) from playing: the first step seeks to the picture shown before.
    bool settleBeforeStep_ = false;
    bool settling_ = false;  // that seek is being asked for (it keeps the steps queued)
    // Pictures stepped since playing: the next play seeks to the one shown first.
    bool resyncOnPlay_ = false;
    QTimer moveGuard_;
    QMetaObject::Connection presentedConnection_;

    int64_t loopCount_ = 1;
    std::unique_ptr<AudioGraphPlayer> audioOutput_;
    std::shared_ptr<MEPlayerItem> playerItem_;
    // Owned; a QPointer because a parent widget that dies first takes the view with it.
    QPointer<MetalPlayView> videoOutput_;
    QMetaObject::Connection shownConnection_;  // the view's pictures on screen, to the clock
    std::shared_ptr<OrvOptions> options_;
    int64_t bufferingProgress_ = 0;
    std::atomic<double> playableTime_{0};  // written: media source threads; read: main
    std::weak_ptr<MediaPlayerDelegate> delegate_;
    std::atomic<bool> isPreparedToPlay_{false};  // written and read: main
    bool allowsExternalPlayback_ = false;
    bool usesExternalPlaybackWhileExternalScreenIsActive_ = false;
    float playbackRate_ = 1.0f;
    std::atomic<MediaLoadState> loadState_{MediaLoadState::idle};  // written: source threads, main
    // Written on main; atomic because the media source threads read it for the buffering report.
    std::atomic<MediaPlaybackState> playbackState_{MediaPlaybackState::idle};
    // The state to return to after the seek(s) in flight; a seek started while seeking keeps it.
    MediaPlaybackState stateBeforeSeek_ = MediaPlaybackState::idle;
    // Which media source reports belong to; shutdown() (and so replace()) moves it on. Written:
    // main under sourceMutex_; read: everywhere.
    std::atomic<uint64_t> itemGeneration_{0};
    // Guards the generation check together with the state writes of a source report, so that a
    // stale report cannot land after shutdown's reset. Never held across a callback.
    std::mutex sourceMutex_;
    class SourceDelegate;
    std::shared_ptr<SourceDelegate> sourceDelegate_;  // the media source holds it weakly
};

}  // namespace zv

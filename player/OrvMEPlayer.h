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
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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

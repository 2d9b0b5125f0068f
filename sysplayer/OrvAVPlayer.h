#pragma once
// The second player: plays a URL with GStreamer's playbin instead of our own engine, behind the
// same player contract. It turns the pipeline's bus messages and queries into the load state,
// playback state, buffering progress and delegate callbacks OrvMEPlayer produces:
//   async-done after prepare    -> the item is ready (tracks checked, duration, prepared)
//   async-done after our seek   -> the seek completed
//   buffering messages/query    -> loaded range, buffering progress, buffer flags
//   end of stream               -> finished, or a seek back to the start while looping
//   error messages              -> playerFinished(error)
// Pictures reach our video view through OrvAVPlayerView; sound goes to GStreamer's default audio
// sink, because playbin then paces the pictures by that sink's clock on its own. Subtitles (the
// film's text streams and the files beside it or given with it, PlaybinSubtitles) are drawn by
// the same view as our engine's, by the time of each picture shown and the subtitle delay.
//
// Threads: main thread only. Bus messages arrive here through the main queue (PlaybinPlayer),
// holding the player weakly; the options' buffer-duration observer may fire on any thread and
// moves to the main thread the same way.
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/MediaPlayerProtocol.h"
#include "sysplayer/OrvAVPlayerView.h"

namespace zv {

class OrvAVPlayer final : public MediaPlayerProtocol,
                          public std::enable_shared_from_this<OrvAVPlayer> {
  public:
    // A new, unprepared player; main thread (it creates the view).
    static std::shared_ptr<OrvAVPlayer> make(const std::string& url,
                                             std::shared_ptr<OrvOptions> options);
    // Makes OrvPlayerManager able to create this type under OrvPlayerManager::kOrvAVPlayer.
    static void registerPlayerType();

    ~OrvAVPlayer() override;
    OrvAVPlayer(const OrvAVPlayer&) = delete;
    OrvAVPlayer& operator=(const OrvAVPlayer&) = delete;

    // --- MediaPlayback ---
    double duration() const override { return duration_; }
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
    QWidget* view() const override { return playerView_.data(); }
    double playableTime() const override { return playableTime_; }
    bool isPreparedToPlay() const override { return isPreparedToPlay_; }
    MediaPlaybackState playbackState() const override { return playbackState_; }
    MediaLoadState loadState() const override { return loadState_; }
    bool isPlaying() const override;
    bool isSeekable() const override;
    bool isMuted() const override;
    void setMuted(bool muted) override;
    bool allowsExternalPlayback() const override { return allowsExternalPlayback_; }
    void setAllowsExternalPlayback(bool allows) override { allowsExternalPlayback_ = allows; }
    // No external screens here: always false, setting it has no effect.
    bool usesExternalPlaybackWhileExternalScreenIsActive() const override { return false; }
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool) override {}
    bool isExternalPlaybackActive() const override { return false; }
    float playbackRate() const override { return playbackRate_; }
    void setPlaybackRate(float rate) override;
    float playbackVolume() const override { return playbackVolume_; }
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
    // Subtitles: the film's text streams, then the subtitle files, as our engine offers them.
    void deselectSubtitles() override;
    std::shared_ptr<MediaPlayerTrack> addSubtitleFile(const std::string& path) override;
    bool subtitlesVisible() const override;
    void setSubtitlesVisible(bool visible) override;
    double subtitleDelay() const override;
    void setSubtitleDelay(double seconds) override;
    void setSubtitleBottomInset(int pixels) override;

    const std::shared_ptr<OrvOptions>& options() const { return options_; }
    int bufferingProgress() const { return bufferingProgress_; }
    ErrorPtr error() const { return error_; }
    OrvAVPlayerView* playerView() const { return playerView_.data(); }

    // The buffering rule: `loaded` seconds ahead of the current time against the item's preferred
    // forward buffer duration (0: no preference, anything loaded is enough), as 0...100. A range
    // that reaches the end of the media is complete: nothing more can be loaded.
    static int bufferingProgressFor(double loadedSeconds, double preferredSeconds, bool reachesEnd);
    // The error for a failure that came without one (domain "AVMoviePlayer").
    static ErrorPtr failureWithoutError(int64_t code, const std::string& description);

  private:
    OrvAVPlayer(const std::string& url, std::shared_ptr<OrvOptions> options);
    void installMessageHandler();
    void installBufferDurationObserver();
    void handleMessage(const PlaybinMessage& message);
    void itemReady();
    void asyncDone(uint64_t seekEpoch);
    void endOfStream(uint64_t seekEpoch);
    void failed(ErrorPtr error);
    void loadedRangesChanged();
    void bufferFlagsChanged(bool empty, bool likelyToKeepUp, bool full);
    void setLoadState(MediaLoadState state);
    void setPlaybackState(MediaPlaybackState state);
    void stateReaction();
    void reportBuffering(int progress);
    void applyRateIfPlaying();
    void issueSeek();
    void completeSeek(bool finished);
    // Ends the seek in flight unfinished, without returning to the state before it.
    void cancelPendingSeeks();
    // The view renders the subtitles again (the track or the delay changed).
    void refreshSubtitles();
    std::shared_ptr<MediaPlayerDelegate> lockedDelegate() const { return delegate_.lock(); }

    std::shared_ptr<OrvOptions> options_;
    // Owned; a QPointer because a parent widget that dies first takes the view with it.
    QPointer<OrvAVPlayerView> playerView_;
    // The view's playbin, also held here so that it outlives a view deleted by its parent.
    std::shared_ptr<PlaybinPlayer> pipeline_;
    std::string url_;  // the URL asset: where the media is
    double shouldSeekTo_ = 0;
    bool isLooping_ = false;  // the item was set with looping on
    int loopCount_ = 0;
    ErrorPtr error_;
    int bufferingProgress_ = 0;
    std::weak_ptr<MediaPlayerDelegate> delegate_;
    double duration_ = 0;
    double playableTime_ = 0;
    float playbackRate_ = 1;
    float playbackVolume_ = 1;
    MediaLoadState loadState_ = MediaLoadState::idle;
    MediaPlaybackState playbackState_ = MediaPlaybackState::idle;
    bool isPreparedToPlay_ = false;
    bool allowsExternalPlayback_ = false;

    // --- the item of the current prepare ---
    bool itemReady_ = false;  // async-done after prepare was seen
    bool reportedPrepared_ = false;
    bool reportedFailure_ = false;  // one failure report per item; GStreamer may post more
    bool buffering_ = false;        // a buffering message below 100 is the last one seen
    // The item's preferred forward buffer duration (seconds; 0: none), set from the options by
    // replace's observer.
    double preferredForwardBufferDuration_ = 0;
    // The seek in flight: the state to return to (kept from before the first of several) and
    // the completion of the latest; an earlier one ends unfinished when the next starts.
    bool seekPending_ = false;
    MediaPlaybackState stateBeforeSeek_ = MediaPlaybackState::idle;
    SeekCompletion seekCompletion_;
    uint64_t seekEpoch_ = 0;         // the pipeline's seek epoch of the latest user seek
    bool seekWaitsForItem_ = false;  // asked before the item was ready; issued when it is
};

}  // namespace zv

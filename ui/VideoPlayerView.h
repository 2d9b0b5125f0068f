#pragma once
// The movie surface: the video fills the view; two gradient masks carry the controls at the top
// and bottom and fade out 5 s into playback; a large centre button offers play and replay; a
// seek badge previews scroll seeks; a loading indicator shows and turns while the player has been
// buffering for longer than kLoadingIndicatorDelaySeconds, and goes as soon as it plays (or
// pauses, ends or fails).
//
// Controls shown and hidden: every assignment of isMaskShow fades the masks (and, once playback
// has started, the centre button) in or out over 0.3 s; shown while playing, they hide again
// kAutoHideSeconds after the last re-arm (button press, slider release, pointer movement, end of
// buffering). Hidden controls are hidden widgets, so the picture then presents the fast way.
//
// A player error keeps the controls up with the centre button offering play again, and the view
// tells the application (PlayerHost) why the file does not play.
//
// Badges: a change of volume, mute or play rate through the player layer (keys, the wheel, the
// desktop's media controls) shows the new value in a badge at the top right for
// kBadgeSeconds; showBadge() puts any other short text there the same way.
//
// Speed: stepRate() moves the play rate to the next step of PlaybackRates, resetRate() back to
// normal; the control bar's speed entry beside the time picks a step from its menu. The sound
// keeps its pitch (the audio output stretches time).
//
// Tracks: the toolbar's tracks button opens a menu of the audio and subtitle tracks (language
// name and title, "Off" for subtitles, the current ones checked, unreadable ones greyed); the
// keys of MacVideoPlayerView cycle them, hide and show the subtitles and move their delay, each
// with a badge. While the controls show, subtitles over the picture's bottom move up above them.
//
// The slider's hover preview (SliderPreviewView): the time under the pointer and, for a film, a
// picture of that moment; the film's chapters, once known, go to its setChapterLookup.
//
// Frame steps, chapters and the A-B loop: stepFrame() pauses and shows the next or previous
// picture; nextChapter() and previousChapter() seek to a chapter's start (the tracks menu lists
// the chapters too, and the time slider marks them); setLoopPoint() sets the loop's start, then
// its end (playback reaching the end goes back to the start), then clears it. Each says so in a
// badge, and so does a film without chapters or a loop shorter than one picture. While a loop
// is set the save button offers the whole film or the loop's part.
//
// Music: showMusic() lays the music view (cover, title, artist) over the whole surface in place
// of the video, under the controls; the player layer is hidden meanwhile.
//
// Threads: main thread only; the auto-hide runs there.
#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "player/OrvPlayerResource.h"
#include "ui/DelayScheduler.h"
#include "ui/LoadingIndector.h"
#include "ui/MusicView.h"
#include "ui/PlayerView.h"
#include "ui/SeekViewProtocol.h"

namespace zv {

class BadgeView;
class DisplayModeButton;
class MediaPlayerTrack;
class PlaybackRateButton;
class LayerContainerView;
class SeekView;
class SliderPreviewView;
class UIActivityIndicatorView;
class UIButton;

enum class OrvPanDirection { horizontal, vertical };
enum class OrvPlayerTopBarShowCase { always, horizantalOnly, none };

// Process-wide settings of the video player views; main thread only.
struct VideoPlayerViewDefaults {
    // Controls hide this long after the last re-arm while playing.
    double autoHideSeconds = 5.0;
    // A vertical scroll gesture changes the volume.
    bool volumeGestureEnabled = true;
};

class VideoPlayerView : public PlayerView {
    Q_OBJECT
  public:
    static constexpr int kMaskHeight = 105;
    static constexpr int kSliderHeight = 30;
    static constexpr int kReplayButtonSide = 64;
    static constexpr int kSeekViewWidth = 100;
    static constexpr int kSeekViewHeight = 40;
    static constexpr double kFadeSeconds = 0.3;
    // A badge stays this long after its last change: long enough to read a level.
    static constexpr double kBadgeSeconds = 1.0;
    // The badge's distance from the top and right edges.
    static constexpr int kBadgeMargin = 12;
    // Buffering shorter than this shows no indicator: a seek in a file on disk is over before the
    // eye sees a spinner come and go, which would only flicker over the picture.
    static constexpr double kLoadingIndicatorDelaySeconds = 0.5;

    static VideoPlayerViewDefaults& defaults();

    explicit VideoPlayerView(QWidget* parent = nullptr);
    VideoPlayerView(const QRect& frame, QWidget* parent);
    ~VideoPlayerView() override;

    int currentDefinition() const { return currentDefinition_; }
    const std::shared_ptr<OrvPlayerResource>& resource() const { return resource_; }
    UIActivityIndicatorView& loadingIndector() const { return *loadingIndector_; }
    SeekView& seekToView() const { return *seekToView_; }
    UIButton& replayButton() const { return *replayButton_; }
    BadgeView& badgeView() const { return *badgeView_; }
    MusicView& musicView() const { return *musicView_; }
    SliderPreviewView& sliderPreview() const { return *sliderPreview_; }
    LayerContainerView& topMaskView() const { return *topMaskView_; }
    LayerContainerView& bottomMaskView() const { return *bottomMaskView_; }
    OrvPlayerTopBarShowCase topBarShowCase() const { return OrvPlayerTopBarShowCase::always; }
    bool isMaskShow() const { return isMaskShow_; }
    void setMaskShow(bool show);
    bool isPlayed() const { return isPlayed_; }
    bool isSliderSliding() const { return isSliderSliding_; }
    OrvPanDirection scrollDirection() const { return scrollDirection_; }
    float tmpPanValue() const { return tmpPanValue_; }
    // The pending auto-hide exists.
    bool hasDelayItem() const { return static_cast<bool>(cancelDelayItem_); }

    // Replaces the clock of the auto-hide (and of the wheel-burst end in MacVideoPlayerView).
    virtual void setDelayScheduler(DelayScheduler scheduler);
    const DelayScheduler& delayScheduler() const { return scheduler_; }

    virtual void toggleFullScreen(UIButton* sender);
    virtual void saveMovie();
    virtual std::optional<std::string> chooseSaveUrl(const std::string& defaultName);
    virtual void setupUIComponents();
    // A resource without definitions is ignored.
    virtual void setResource(std::shared_ptr<OrvPlayerResource> resource, int definitionIndex,
                             bool isSetUrl);

    void handleButton(PlayerButtonType type, UIButton& button) override;
    void resetPlayer() override;
    void setUrl(const std::string& url, std::shared_ptr<OrvOptions> options) override;
    void sliderEvent(int event, float value) override;
    void layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state) override;
    void layerTimeChanged(OrvPlayerLayer& layer, double currentTime, double totalTime) override;

    // Cancels the pending hide and, while playing, schedules a new one.
    void rearmAutoHide();

    // Shows `text` in the badge over the picture for kBadgeSeconds; a newer text replaces it
    // and starts the time again.
    void showBadge(const QString& text);
    // --- tracks ---
    // Opens the track menu above the tracks button.
    void showTrackMenu();
    // The open track menu; null when none.
    QMenu* trackMenu() const { return trackMenu_; }
    // The next subtitle track (after the last: off; from off: the first), the next audio track,
    // subtitles shown or hidden, the subtitle delay moved by `seconds`; each says so in a badge.
    void cycleSubtitles();
    void cycleAudio();
    void toggleSubtitles();
    void changeSubtitleDelay(double seconds);
    // The track `number` (from 1, in the order of the player's tracks of `type`) chosen; 0 for
    // subtitles: none shown. Other numbers change nothing.
    void selectTrack(MediaType type, int number);
    // Runs a command of the window's table (MacVideoPlayerView has it); false when there is
    // none. This view's track menu runs its choices through it.
    virtual bool runCommand(const QString& line);
    // "English", "Deutsch – Kommentar": the language's own name and the title when it says more.
    static QString trackLabel(const MediaPlayerTrack& track);

    // --- speed ---
    // The play rate one step faster (`direction` 1) or slower (-1); said in the badge, also at
    // either end of the steps.
    void stepRate(int direction);
    // The normal rate again.
    void resetRate();
    PlaybackRateButton& rateButton() const { return *rateButton_; }
    // The display-mode entry (Plane, 360°, VR), in the control bar of films.
    DisplayModeButton& displayModeButton() const { return *displayModeButton_; }

    // --- frame steps, chapters and the A-B loop ---
    // One picture forward (direction > 0) or back, pausing first.
    void stepFrame(int direction);
    // The next chapter's start; the current chapter's, or the one before when the current one
    // began less than kChapterRestartSeconds ago.
    void nextChapter();
    void previousChapter();
    // The loop's start at the position, then its end, then no loop.
    void setLoopPoint();
    std::optional<double> loopStart() const { return loopStart_; }
    std::optional<double> loopEnd() const { return loopEnd_; }
    // "Save this part…": the loop's part saved through the application, paused first.
    void saveLoopPart();
    // The save button's menu (a copy, or the loop's part), open while a loop is set; null: none.
    QMenu* saveMenu() const { return saveMenu_; }
    // Pressed this long into a chapter, "previous" goes back to its start, not the one before.
    static constexpr double kChapterRestartSeconds = 3.0;
    // How often a set loop looks whether playback has reached its end: the end is overshot by
    // at most about a picture.
    static constexpr double kLoopCheckSeconds = 0.02;
    // A picture's length for a loop's shortest span when the film does not tell its rate.
    static constexpr double kDefaultPictureSeconds = 0.04;

    // Music shown in place of the video (the music window), or none (a film).
    void showMusic(const std::optional<MusicInfo>& music);
    bool isShowingMusic() const;

  signals:
    // The user chose a track of `type` from the menu or with a key; null: subtitles off.
    void trackChosen(MediaType type, std::shared_ptr<MediaPlayerTrack> track);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // Places the layer, the masks, the toolbar, the slider and the centred views.
    virtual void layoutSubviews();
    void cancelDelayItem();

    OrvPanDirection scrollDirection_ = OrvPanDirection::horizontal;
    float tmpPanValue_ = 0;
    // A sideways gesture began while the length is unknown: it seeks nowhere.
    bool seekGestureIgnored_ = false;

  private:
    void setResourceValue(std::shared_ptr<OrvPlayerResource> resource);
    void placeBadge();
    // The badges of the player layer's volume, mute and rate changes.
    void soundChanged(float volume, bool muted);
    void rateChanged(float rate);
    // Tells the player how far the controls reach up over the picture.
    void applySubtitleInset();
    void chooseTrack(const std::shared_ptr<MediaPlayerTrack>& track, MediaType type);
    // The loading indicator shows once buffering has lasted kLoadingIndicatorDelaySeconds;
    // hiding it also drops a pending show.
    void scheduleLoadingIndicator();
    // The slider preview's film (or none) from what the player layer plays now.
    void updateSliderPreviewMedia();
    void hideLoadingIndicator();
    // The chapter shown by the badge and sought to.
    void goToChapter(size_t index);
    // The chapter playing at `seconds` (the last begun); none before the first begins.
    std::optional<size_t> chapterAt(double seconds) const;
    QString chapterText(size_t index, size_t count, const std::string& title) const;
    void clearLoop();
    void scheduleLoopCheck();
    void checkLoop();
    void showSaveMenu();
    QString clockText(double seconds) const;

    std::function<void()> cancelDelayItem_;  // the pending auto-hide; empty when none
    bool isSliderSliding_ = false;
    LayerContainerView* bottomMaskView_;
    LayerContainerView* topMaskView_;
    bool isPlayed_ = false;
    int currentDefinition_ = 0;
    std::shared_ptr<OrvPlayerResource> resource_;
    UIActivityIndicatorView* loadingIndector_;
    SeekView* seekToView_;
    UIButton* replayButton_;
    BadgeView* badgeView_;
    MusicView* musicView_;
    SliderPreviewView* sliderPreview_;
    PlaybackRateButton* rateButton_ = nullptr;        // child of the toolbar
    DisplayModeButton* displayModeButton_ = nullptr;  // child of the toolbar
    QPointer<QMenu> trackMenu_;
    std::function<void()> cancelBadgeHide_;    // the pending hide of the badge; empty when none
    std::function<void()> cancelLoadingShow_;  // the pending show of the indicator; empty: none
    bool isMaskShow_ = true;
    DelayScheduler scheduler_;
    std::optional<double> loopStart_, loopEnd_;  // the A-B loop; an end only with a start
    std::function<void()> cancelLoopCheck_;      // the pending loop check; empty when none
    QPointer<QMenu> saveMenu_;
};

}  // namespace zv

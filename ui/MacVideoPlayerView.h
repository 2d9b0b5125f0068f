#pragma once
// The video player view with the desktop's input, hosted by the movie window:
// - pointer: moving over the view shows the controls, leaving it hides them; in full screen the
//   pointer hides with the controls;
// - wheel: a horizontal gesture previews a seek (badge, labels, slider) and seeks when it ends;
//   a vertical one sets the volume when it ends (wheel-up louder). See WheelGesture.
// - keys: the movie window's command table (MovieCommands: its default keys, then the user's
//   input.conf) runs what a key is bound to; this view takes no key itself. By default space
//   plays/pauses, left/right seek by 1 % of the duration, up/down change the volume by 5 %, m
//   mutes, f and double-click toggle full screen, Escape leaves it, ] plays faster, [ slower and
//   Backspace at the normal rate (VideoPlayerView's speed), ? and F1 list the keys;
// - buttons: play, full screen, browse and save run the same commands as their keys, and so do
//   the track menu and the desktop's media controls (through the player layer's route);
// - on ready: the window is fitted to the movie's shape (kept when restarting after the end)
//   and held to its aspect ratio.
// Seeks from keys and the wheel stay within [0, duration].
//
// Threads: main thread only.
#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

#include "ui/CommandTable.h"
#include "ui/VideoPlayerView.h"
#include "ui/WheelGesture.h"

namespace zv {

class MacVideoPlayerView : public VideoPlayerView {
    Q_OBJECT
  public:
    // The play rates the speed commands keep to (the desktop's media interface offers the
    // same): slower or faster, sound turns into noise.
    static constexpr float kMinPlaybackRate = 0.25f;
    static constexpr float kMaxPlaybackRate = 4.0f;
    // Used for the title bar when the window manager does not tell its height.
    static constexpr int kDefaultTitleBarHeight = 28;
    // A user resize is corrected to the movie's aspect ratio this long after it settles.
    static constexpr int kAspectCorrectionDelayMs = 200;

    explicit MacVideoPlayerView(QWidget* parent = nullptr);
    MacVideoPlayerView(const QRect& frame, QWidget* parent);
    ~MacVideoPlayerView() override;

    void setDelayScheduler(DelayScheduler scheduler) override;
    void layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state) override;
    // The play, full-screen, browse and save buttons run their commands.
    void handleButton(PlayerButtonType type, UIButton& button) override;

    // The movie window's commands and keys (MovieCommands).
    CommandTable& commands() { return commands_; }
    const CommandTable& commands() const { return commands_; }
    bool runCommand(const QString& line) override { return commands_.run(line); }

    // --- what the commands do (MovieCommands) ---
    // Plays or pauses as the play button does; setPaused only when that changes something.
    void togglePause();
    void setPaused(bool paused);
    // From where the player is (never the slider: it lags the player by up to a tick), within
    // [0, duration]; percentages are of the duration. Without a known duration (a live stream)
    // only a seek by seconds forward or back moves, never before the start.
    void seekCommand(const SeekArgs& seek);
    // The volume by `step`, or to `volume`, within [0, 1]; louder takes the mute off first, so
    // the badge tells the volume that is heard.
    void changeVolume(float step);
    void setVolume(float volume);
    // The play rate, within [kMinPlaybackRate, kMaxPlaybackRate].
    void setRate(float rate);
    void toggleFullScreenCommand();
    void setFullScreen(bool fullScreen);
    // As the browse and save buttons do.
    void openFileCommand();
    void saveMovieCommand();

    // The scroll gesture steps (public for tests and for hosts that make their own gestures).
    void scrollGesture(WheelGesture::Phase phase, QPointF delta);
    // Fits the window to a movie of natural size `size` (see above).
    void fitWindow(std::pair<double, double> size);
    // The aspect ratio the window is held to; (0, 0) when none.
    std::pair<double, double> windowAspectRatio() const { return aspectRatio_; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A media command of the desktop, as the command the keys run; false for one the layer
    // does itself.
    bool runRemoteCommand(const platform::RemoteCommandEvent& event);
    void applyAspectRatio();
    void correctAspect();
    double clampToDuration(double seconds) const;
    int titleBarHeight() const;

    CommandTable commands_;
    WheelGesture wheel_;
    std::pair<double, double> aspectRatio_{0, 0};
    QPointer<QWidget> watchedWindow_;
    QTimer aspectTimer_;
    bool resizingWindow_ = false;  // our own resize in progress: not a user resize
};

}  // namespace zv

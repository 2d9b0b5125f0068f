#pragma once
// The video player view with the desktop's input, hosted by the movie window:
// - pointer: moving over the view shows the controls, leaving it hides them; in full screen the
//   pointer hides with the controls;
// - wheel: a horizontal gesture previews a seek (badge, labels, slider) and seeks when it ends;
//   a vertical one sets the volume when it ends (wheel-up louder). See WheelGesture.
// - keys: space plays/pauses, left/right seek by 1 % of the duration, up/down change the volume
//   by 5 %, m mutes, f and double-click toggle full screen, Escape leaves it; ] plays faster,
//   [ slower and Backspace at the normal rate (see VideoPlayerView's speed);
// - on ready: the window is fitted to the movie's shape (kept when restarting after the end)
//   and held to its aspect ratio.
// Seeks from keys and the wheel stay within [0, duration].
//
// Threads: main thread only.
#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

#include "ui/VideoPlayerView.h"
#include "ui/WheelGesture.h"

namespace zv {

class MacVideoPlayerView : public VideoPlayerView {
    Q_OBJECT
  public:
    // Arrow keys move by this share of the duration.
    static constexpr double kArrowSeekFraction = 0.01;
    // Up/down keys change the volume by this much.
    static constexpr float kVolumeKeyStep = 0.05f;
    // Used for the title bar when the window manager does not tell its height.
    static constexpr int kDefaultTitleBarHeight = 28;
    // A user resize is corrected to the movie's aspect ratio this long after it settles.
    static constexpr int kAspectCorrectionDelayMs = 200;

    explicit MacVideoPlayerView(QWidget* parent = nullptr);
    MacVideoPlayerView(const QRect& frame, QWidget* parent);
    ~MacVideoPlayerView() override;

    void setDelayScheduler(DelayScheduler scheduler) override;
    void layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state) override;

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
    void seekBy(double fraction);
    void changeVolume(float step);
    void applyAspectRatio();
    void correctAspect();
    double clampToDuration(double seconds) const;
    int titleBarHeight() const;

    WheelGesture wheel_;
    std::pair<double, double> aspectRatio_{0, 0};
    QPointer<QWidget> watchedWindow_;
    QTimer aspectTimer_;
    bool resizingWindow_ = false;  // our own resize in progress: not a user resize
};

}  // namespace zv

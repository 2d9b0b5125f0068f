#pragma once
// The time slider: float seconds over Qt's integer slider (kStepsPerSecond steps a second). It
// reports to its delegate only when the user lets go (event 1), never while dragging. A press on
// the track moves the knob under the pointer at once and the drag goes on from there. While the
// user holds the knob, values set from outside (the playback tick) are dropped, so the knob does
// not jump away under the pointer; the release seeks and the next tick brings the value back.
//
// Cheap repaints: a new value repaints the slider only when the knob or the filled part moves
// by at least one device pixel, so the half-second tick of a long movie costs nothing.
//
// Threads: main thread only.
#include <QColor>
#include <QSlider>
#include <memory>

#include "ui/OrvSliderDelegate.h"

namespace zv {

class OrvSlider : public QSlider {
    Q_OBJECT
  public:
    // Millisecond steps: fine enough for any knob position, and 24 days fit in an int.
    static constexpr int kStepsPerSecond = 1000;

    explicit OrvSlider(QWidget* parent = nullptr);
    OrvSlider(const QRect& frame, QWidget* parent);

    std::weak_ptr<OrvSliderDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<OrvSliderDelegate> delegate) { delegate_ = std::move(delegate); }
    double trackHeigt() const { return trackHeigt_; }
    void setTrackHeigt(double height) { trackHeigt_ = height; }
    bool isPlayable() const { return isPlayable_; }
    void setPlayable(bool playable) { isPlayable_ = playable; }

    float floatValue() const;
    void setFloatValue(float value);
    float minimumFloatValue() const;
    void setMinimumFloatValue(float value);
    float maximumFloatValue() const;
    void setMaximumFloatValue(float value);
    // Colour of the part of the track left of the knob.
    void setTrackFillColor(const QColor& colour);
    QColor trackFillColor() const { return trackFillColor_; }

    // The time at `x` along the slider (its own coordinates), and where along it a time lies.
    float floatValueAtX(double x) const { return float(valueAtPixel(x)) / kStepsPerSecond; }
    double xOfFloatValue(float seconds) const;

    // The release action: tells the delegate sliderEvent(1, value).
    void progressSliderTouchEnded();

    // How many times the slider was painted; for tests and benchmarks.
    int64_t paints() const { return paints_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

  private:
    int knobPixel(int value) const;
    int valueAtPixel(double x) const;

    std::weak_ptr<OrvSliderDelegate> delegate_;
    double trackHeigt_ = 2;
    bool isPlayable_ = false;
    QColor trackFillColor_{0, 164, 255};
    bool dragging_ = false;
    int paintedKnobPixel_ = -1;
    int64_t paints_ = 0;
};

}  // namespace zv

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
// Chapter marks and the A-B loop: a tick across the track where each chapter after the first
// begins, and the loop as a band over the track (its start alone as a tick while only that is
// set). The tooltip over the track names the chapter under the pointer.
//
// Threads: main thread only.
#include <QColor>
#include <QSlider>
#include <memory>
#include <optional>
#include <vector>

#include "engine/model/MediaChapter.h"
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

    // The film's chapters (in time order); empty: no marks.
    void setChapters(std::vector<MediaChapter> chapters);
    const std::vector<MediaChapter>& chapters() const { return chapters_; }
    // The A-B loop shown: its start, and its end once set; none without a start.
    void setLoop(std::optional<double> startSeconds, std::optional<double> endSeconds);
    // The tooltip's text at `x` (slider pixels): the chapter's title, or its number when it has
    // none; empty without chapters.
    QString chapterTipAt(double x) const;
    // Where `seconds` lies on the track, in slider pixels.
    double pixelOfSeconds(double seconds) const;

    // How many times the slider was painted; for tests and benchmarks.
    int64_t paints() const { return paints_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;
    bool event(QEvent* event) override;

  private:
    // The chapter marks and the loop over the track.
    void paintMarks(QPainter& painter, const QRectF& track) const;
    int knobPixel(int value) const;
    int valueAtPixel(double x) const;

    std::weak_ptr<OrvSliderDelegate> delegate_;
    double trackHeigt_ = 2;
    bool isPlayable_ = false;
    QColor trackFillColor_{0, 164, 255};
    bool dragging_ = false;
    int paintedKnobPixel_ = -1;
    int64_t paints_ = 0;
    std::vector<MediaChapter> chapters_;
    std::optional<double> loopStart_, loopEnd_;
};

}  // namespace zv

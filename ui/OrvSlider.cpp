/*
 * Maps seconds to integer steps and steps to pixels, and draws the track, marks and knob itself
 * instead of using the style's slider. A left press starts a drag that moves only the slider
 * position; the release turns the position into the value and then tells the delegate. Presses and
 * tooltips turn a pointer position into a time through valueAtPixel(), while painting goes the
 * other way through knobPixel() and pixelOfSeconds(). paintEvent() records the knob's device
 * pixel, and sliderChange() compares against it to skip repaints that would show nothing new.
 */
#include "ui/OrvSlider.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace zv {

namespace {
// Also the track's inset at both ends, so the knob is drawn whole at the minimum and the maximum.
constexpr double kKnobRadius = 6;      // knob drawn 12 px across
constexpr double kTrackThickness = 3;  // the line the knob runs on
const QColor kTrackColor(255, 255, 255, 77);
// The marks stand out of the track by this much above and below.
constexpr double kChapterMarkReach = 3;
// Less than a chapter mark's reach: the band is 7 px high and a mark 9, so marks stay visible
// across the loop.
constexpr double kLoopBandReach = 2;
constexpr double kChapterMarkWidth = 2;
const QColor kChapterMarkColor(255, 255, 255, 200);
const QColor kLoopColor(255, 196, 0, 170);

// 2.5 s becomes 2500 steps. NaN and infinity become 0, and the clamp comes before the cast because
// converting an out-of-range double to int is undefined.
int toSteps(float seconds) {
    if (!std::isfinite(seconds)) return 0;
    const double steps = std::round(double(seconds) * OrvSlider::kStepsPerSecond);
    return int(std::clamp(steps, double(INT32_MIN), double(INT32_MAX)));
}
}  // namespace

OrvSlider::OrvSlider(QWidget* parent) : OrvSlider(QRect(), parent) {}

OrvSlider::OrvSlider(const QRect& frame, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setGeometry(frame);
    setFocusPolicy(Qt::NoFocus);
    // An empty range until the owner sets one; mousePressEvent() refuses presses while it lasts.
    setRange(0, 0);
    // The value moves when the user lets go, not while dragging.
    setTracking(false);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

float OrvSlider::floatValue() const { return float(value()) / kStepsPerSecond; }

void OrvSlider::setFloatValue(float seconds) {
    if (dragging_) return;
    setValue(toSteps(seconds));
}

float OrvSlider::minimumFloatValue() const { return float(minimum()) / kStepsPerSecond; }

void OrvSlider::setMinimumFloatValue(float seconds) { setMinimum(toSteps(seconds)); }

float OrvSlider::maximumFloatValue() const { return float(maximum()) / kStepsPerSecond; }

void OrvSlider::setMaximumFloatValue(float seconds) { setMaximum(toSteps(seconds)); }

void OrvSlider::setTrackFillColor(const QColor& colour) {
    trackFillColor_ = colour;
    update();
}

void OrvSlider::progressSliderTouchEnded() {
    // The delegate is held weakly, so one that is already gone is skipped.
    if (auto d = delegate_.lock()) d->sliderEvent(1, floatValue());
}

// The knob's centre in device pixels. With a width of 212 and a range of 0 to 10000, step 2500
// lies at 6 + 0.25 * 200 = 56, or 112 at ratio 2. An empty range puts the knob at the left end.
// The span is taken in double so that the subtraction cannot overflow an int.
int OrvSlider::knobPixel(int steps) const {
    const double span = double(maximum()) - minimum();
    const double fraction = span > 0 ? (double(steps) - minimum()) / span : 0;
    const double x = kKnobRadius + std::clamp(fraction, 0.0, 1.0) * (width() - 2 * kKnobRadius);
    return int(std::lround(x * devicePixelRatioF()));
}

// Goes through knobPixel(), so the result is rounded to a device pixel, exactly where the knob
// would be drawn; pixelOfSeconds() does not round.
double OrvSlider::xOfFloatValue(float seconds) const {
    return knobPixel(toSteps(seconds)) / devicePixelRatioF();
}

int OrvSlider::valueAtPixel(double x) const {
    // At least 1, so a slider no wider than its knob does not divide by zero. At a width of 212, x
    // = 56 gives a quarter of the range, and an x in the left 6 px gives the minimum.
    const double usable = std::max(1.0, width() - 2 * kKnobRadius);
    const double fraction = std::clamp((x - kKnobRadius) / usable, 0.0, 1.0);
    return int(std::lround(minimum() + fraction * (double(maximum()) - minimum())));
}

void OrvSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || maximum() <= minimum()) {
        event->ignore();
        return;
    }
    // Anywhere on the track: the knob comes under the pointer and the drag starts there.
    dragging_ = true;
    setSliderDown(true);
    setSliderPosition(valueAtPixel(event->position().x()));
    event->accept();
}

void OrvSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAtPixel(event->position().x()));
    event->accept();
}

void OrvSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAtPixel(event->position().x()));
    dragging_ = false;
    setSliderDown(false);  // the value takes the position
    event->accept();
    // Has to follow setSliderDown(false): the delegate is sent floatValue(), which holds the old
    // time until the position has become the value.
    progressSliderTouchEnded();
}

void OrvSlider::wheelEvent(QWheelEvent* event) {
    // The wheel belongs to the player view (seek and volume gestures).
    event->ignore();
}

void OrvSlider::sliderChange(SliderChange change) {
    // Only value changes are filtered; a range change still repaints. Qt moves the position along
    // with the value before this call, so sliderPosition() is already the new one.
    if (change == SliderValueChange && knobPixel(sliderPosition()) == paintedKnobPixel_) return;
    QSlider::sliderChange(change);
}

void OrvSlider::setChapters(std::vector<MediaChapter> chapters) {
    chapters_ = std::move(chapters);
    update();
}

void OrvSlider::setLoop(std::optional<double> startSeconds, std::optional<double> endSeconds) {
    loopStart_ = startSeconds;
    // An end without a start is dropped, so paintMarks() need only test the start.
    loopEnd_ = startSeconds ? endSeconds : std::nullopt;
    update();
}

double OrvSlider::pixelOfSeconds(double seconds) const {
    const double span = double(maximum()) - minimum();
    const double fraction = span > 0 ? (seconds * kStepsPerSecond - minimum()) / span : 0;
    return kKnobRadius + std::clamp(fraction, 0.0, 1.0) * (width() - 2 * kKnobRadius);
}

QString OrvSlider::chapterTipAt(double x) const {
    if (chapters_.empty() || maximum() <= minimum()) return {};
    const double seconds = double(valueAtPixel(x)) / kStepsPerSecond;
    // The last chapter that begins at or before the pointer; the first before any begins.
    size_t index = 0;
    // Relies on time order, as the last match wins. With starts at 0, 60 and 120 s, a pointer at
    // 75 s picks index 1, shown as "2/3" if it has no title.
    for (size_t i = 0; i < chapters_.size(); ++i)
        if (chapters_[i].startSeconds <= seconds) index = i;
    const QString title = QString::fromStdString(chapters_[index].title);
    if (!title.isEmpty()) return title;
    return QStringLiteral("%1/%2").arg(index + 1).arg(chapters_.size());
}

bool OrvSlider::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = chapterTipAt(help->pos().x());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QSlider::event(event);
}

void OrvSlider::paintMarks(QPainter& painter, const QRectF& track) const {
    if (maximum() <= minimum()) return;
    if (loopStart_) {
        // The band from start to end; the start alone is a tick as wide as a chapter's mark.
        const double a = pixelOfSeconds(*loopStart_);
        const double b = loopEnd_ ? pixelOfSeconds(*loopEnd_) : a;
        double left = std::min(a, b), right = std::max(a, b);
        // A start alone has no width: at 56 it is widened to run from 55 to 57. A very short loop
        // gets the same minimum, so it stays visible.
        if (right - left < kChapterMarkWidth) {
            const double middle = (left + right) / 2;
            left = middle - kChapterMarkWidth / 2;
            right = middle + kChapterMarkWidth / 2;
        }
        painter.fillRect(QRectF(left, track.top() - kLoopBandReach, right - left,
                                track.height() + 2 * kLoopBandReach),
                         kLoopColor);
    }
    // The first chapter begins where the film does: no mark there.
    for (const MediaChapter& chapter : chapters_) {
        if (chapter.startSeconds <= double(minimum()) / kStepsPerSecond) continue;
        const double x = pixelOfSeconds(chapter.startSeconds);
        painter.fillRect(QRectF(x - kChapterMarkWidth / 2, track.top() - kChapterMarkReach,
                                kChapterMarkWidth, track.height() + 2 * kChapterMarkReach),
                         kChapterMarkColor);
    }
}

void OrvSlider::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double dpr = devicePixelRatioF();
    // Drawn from the position, not the value, so the knob follows the pointer during a drag while
    // the value stays put.
    paintedKnobPixel_ = knobPixel(sliderPosition());
    const double knobX = paintedKnobPixel_ / dpr;
    const double midY = height() / 2.0;
    const QRectF track(kKnobRadius, midY - kTrackThickness / 2, width() - 2 * kKnobRadius,
                       kTrackThickness);
    painter.fillRect(track, kTrackColor);
    painter.fillRect(QRectF(track.left(), track.top(), knobX - track.left(), track.height()),
                     trackFillColor_);
    // After the fill and before the knob, so the marks cover the track and the knob covers the
    // marks.
    paintMarks(painter, track);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(knobX, midY), kKnobRadius, kKnobRadius);
}

}  // namespace zv

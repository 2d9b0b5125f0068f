#pragma once
// Turns wheel events into scroll gestures with a beginning, changes and an end.
//
// Touchpads (Wayland, and X11 drivers that report them) send real phases; they are followed as
// they come, and momentum events are dropped. A mouse wheel on X11 sends no phases at all (every
// event NoScrollPhase, angleDelta +-120 per notch): a burst of notches counts as one gesture,
// beginning at the first notch, changing with each, and ending after kQuietGapSeconds without a
// notch.
//
// Deltas are given in gesture units, positive for "right" and "down" as the user sees the
// wheel: one notch is kUnitsPerNotch units, so a view that moves by a share of the movie per
// unit can size a notch like an arrow key. Wheel-up gives a negative vertical delta.
//
// Threads: main thread only.
#include <QPointF>
#include <functional>

#include "ui/DelayScheduler.h"

class QWheelEvent;

namespace zv {

class WheelGesture {
  public:
    enum class Phase { began, changed, ended };
    using Handler = std::function<void(Phase phase, QPointF delta)>;

    // A pause between notches longer than a quarter second ends the gesture: notches turned in
    // one go are closer than that, a new turn after a look at the result is further apart.
    static constexpr double kQuietGapSeconds = 0.25;
    // One notch (angleDelta 120) in gesture units.
    static constexpr double kUnitsPerNotch = 100;

    WheelGesture(Handler handler, DelayScheduler scheduler);
    ~WheelGesture();

    void setScheduler(DelayScheduler scheduler) { scheduler_ = std::move(scheduler); }
    // True when the event was part of a gesture (accepted).
    bool feed(const QWheelEvent& event);
    // Ends a notch burst at once (as if the gap had passed).
    void endBurst();

  private:
    static QPointF unitsOf(const QWheelEvent& event);
    Handler handler_;
    DelayScheduler scheduler_;
    std::function<void()> cancelGap_;
    bool inBurst_ = false;
};

}  // namespace zv

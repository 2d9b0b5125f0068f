#include "ui/WheelGesture.h"

#include <QWheelEvent>

namespace zv {

namespace {
// Qt's angle delta for one notch of an ordinary wheel.
constexpr double kAnglePerNotch = 120;
}  // namespace

WheelGesture::WheelGesture(Handler handler, DelayScheduler scheduler)
    : handler_(std::move(handler)), scheduler_(std::move(scheduler)) {}

WheelGesture::~WheelGesture() {
    if (cancelGap_) cancelGap_();
}

QPointF WheelGesture::unitsOf(const QWheelEvent& event) {
    // Qt counts away from the user and to the left as positive; gestures count right and down.
    if (event.phase() != Qt::NoScrollPhase && !event.pixelDelta().isNull())
        return -QPointF(event.pixelDelta());
    return -QPointF(event.angleDelta()) * (kUnitsPerNotch / kAnglePerNotch);
}

bool WheelGesture::feed(const QWheelEvent& event) {
    const QPointF units = unitsOf(event);
    switch (event.phase()) {
        case Qt::NoScrollPhase: {
            if (units.isNull()) return false;
            if (!inBurst_) {
                inBurst_ = true;
                handler_(Phase::began, units);
            }
            handler_(Phase::changed, units);
            if (cancelGap_) cancelGap_();
            cancelGap_ = scheduler_(kQuietGapSeconds, [this] {
                cancelGap_ = nullptr;
                endBurst();
            });
            return true;
        }
        case Qt::ScrollBegin:
            endBurst();
            handler_(Phase::began, units);
            return true;
        case Qt::ScrollUpdate:
            handler_(Phase::changed, units);
            return true;
        case Qt::ScrollEnd:
            handler_(Phase::ended, units);
            return true;
        case Qt::ScrollMomentum:
            return true;  // the gesture has ended already; momentum moves nothing
    }
    return false;
}

void WheelGesture::endBurst() {
    if (!inBurst_) return;
    inBurst_ = false;
    if (cancelGap_) {
        auto cancel = std::move(cancelGap_);
        cancelGap_ = nullptr;
        cancel();
    }
    handler_(Phase::ended, QPointF());
}

}  // namespace zv

#include "ui/PlaybackRates.h"

#include <cmath>

namespace zv {

namespace {
// Rates this close count as the same step (a rate that went through a double and back).
constexpr float kSameRate = 0.001f;
}  // namespace

float PlaybackRates::next(float current, int direction) {
    if (!std::isfinite(current)) return kNormal;
    if (direction > 0) {
        for (float step : kSteps)
            if (step > current + kSameRate) return step;
    } else if (direction < 0) {
        for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
            if (*it < current - kSameRate) return *it;
    }
    return current;
}

}  // namespace zv

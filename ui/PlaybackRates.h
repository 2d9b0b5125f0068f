#pragma once
// The play rates the speed keys and the control bar's speed entry step through: slower in
// quarters down to a quarter, faster in quarters up to twice, then three and four times. A rate
// set from elsewhere (the desktop's media controls may set any rate) steps to the next of these
// in the direction asked.
//
// Threads: none; plain arithmetic.
#include <array>

namespace zv {

class PlaybackRates {
  public:
    static constexpr std::array<float, 10> kSteps = {0.25f, 0.5f,  0.75f, 1.0f, 1.25f,
                                                     1.5f,  1.75f, 2.0f,  3.0f, 4.0f};
    // The normal rate, where Backspace goes back to.
    static constexpr float kNormal = 1.0f;

    // The step after `current` in `direction` (1 faster, -1 slower); `current` itself at either
    // end of the steps.
    static float next(float current, int direction);
};

}  // namespace zv

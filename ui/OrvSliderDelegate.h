#pragma once

namespace zv {

// Reports of the time slider, by control event number: 1 when the user let go of it (value =
// where it was let go). The player views also take 0 (drag began) and 3 (value changed).
class OrvSliderDelegate {
  public:
    virtual ~OrvSliderDelegate() = default;
    virtual void sliderEvent(int event, float value) = 0;
};

}  // namespace zv

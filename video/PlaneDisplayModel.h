#pragma once
#include "video/DisplayModel.h"

namespace zv {

// A full-view rectangle: one strip of four vertices over clip space, v = 0 at the top.
class PlaneDisplayModel final : public DisplayModel {
  public:
    // The process-wide instance.
    static const PlaneDisplayModel& shared();
    PlaneDisplayModel();
    void draw(platform::RenderEncoder& encoder, const SphereView& view) const override;
};

}  // namespace zv

#pragma once
#include "video/SphereDisplayModel.h"

namespace zv {

// Two side-by-side views for a head-mounted viewer, eyes 0.024 apart.
class VRBoxDisplayModel final : public SphereDisplayModel {
  public:
    static constexpr float kEyeOffset = 0.012f;

    static const VRBoxDisplayModel& shared();
    VRBoxDisplayModel(double screenWidth, double screenHeight);
    // Left half, then right half of the drawable (which the view sizes to the main screen).
    void draw(platform::RenderEncoder& encoder, const SphereView& view) const override;

    // At the default field of view.
    Matrix4 modelViewProjectionMatrixLeft;
    Matrix4 modelViewProjectionMatrixRight;
};

}  // namespace zv

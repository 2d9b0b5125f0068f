#pragma once
#include "video/SphereDisplayModel.h"

namespace zv {

// One view from the centre.
class VRDisplayModel final : public SphereDisplayModel {
  public:
    // The process-wide instance, made with the main screen's size at first use.
    static const VRDisplayModel& shared();
    VRDisplayModel(double screenWidth, double screenHeight);
    void draw(platform::RenderEncoder& encoder, const SphereView& view) const override;

    // At the default field of view.
    Matrix4 modelViewProjectionMatrix;
};

}  // namespace zv

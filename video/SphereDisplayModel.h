#pragma once
#include "video/DisplayModel.h"
#include "video/Matrix4.h"

namespace zv {

// A unit sphere seen from its centre, for 360-degree pictures: 101 rings of 201 points
// (20301 vertices, so 16-bit indices suffice) and 120000 indices of a triangle list.
class SphereDisplayModel : public DisplayModel {
  public:
    static constexpr float kAngleStep = 0.031415924f;  // a float just below pi / 100
    static constexpr int kRings = 101;
    static constexpr int kPointsPerRing = 201;
    static constexpr float kFieldOfView = 1.0471975f;  // 60 degrees
    static constexpr float kNearZ = 0.1f;
    static constexpr float kFarZ = 400.0f;

    // Drag rotation is not offered, so these stay 0 and the identity.
    float fingerRotationX = 0;
    float fingerRotationY = 0;
    Matrix4 modelViewMatrix = Matrix4::identity();

  protected:
    SphereDisplayModel();
    // One indexed draw with `matrix` × `modelViewMatrix` at vertex uniform index 2.
    void drawView(platform::RenderEncoder& encoder, const Matrix4& matrix) const;
    // A screen of 0 by 0 (no screen) would make the projection's aspect NaN; treat it as square.
    static float aspectOf(double width, double height);
};

}  // namespace zv

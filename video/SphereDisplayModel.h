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

    // The shared model never turns: these stay 0 and the identity. Each video view's own turn
    // and field of view come with its draws (SphereView).
    float fingerRotationX = 0;
    float fingerRotationY = 0;
    Matrix4 modelViewMatrix = Matrix4::identity();

  protected:
    explicit SphereDisplayModel(float aspect);
    // Projection (the view's field of view, this model's aspect) × the look-at of an eye.
    Matrix4 viewProjection(const SphereView& view, Vector3 eye) const;
    // One indexed draw with `matrix` × the view's rotation × `modelViewMatrix` and the eye's
    // part of the picture at vertex uniform index 2.
    void drawView(platform::RenderEncoder& encoder, const Matrix4& matrix, const SphereView& view,
                  int eye) const;
    float aspect_;
    // A screen of 0 by 0 (no screen) would make the projection's aspect NaN; treat it as square.
    static float aspectOf(double width, double height);
};

}  // namespace zv

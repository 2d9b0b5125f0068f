#include "video/SphereView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zv {

namespace {
constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180;
// The sphere's picture column u = 0.5 lies on the -x axis; a quarter turn about y puts it in
// front of the eye (-z), where an equirectangular film has its forward direction.
constexpr float kCentreColumnYawDegrees = -90;
}  // namespace

void SphereView::turn(float yawByDegrees, float pitchByDegrees) {
    float yaw = std::fmod(yawDegrees + yawByDegrees + 180.0f, 360.0f);
    if (yaw < 0) yaw += 360;
    yawDegrees = yaw - 180;
    pitchDegrees =
        std::clamp(pitchDegrees + pitchByDegrees, -kMaximumPitchDegrees, kMaximumPitchDegrees);
}

void SphereView::drag(double dx, double dy, double heightPixels) {
    if (!(heightPixels > 0)) return;
    const double degreesPerPixel = fieldOfViewDegrees / heightPixels;
    turn(float(-dx * degreesPerPixel), float(dy * degreesPerPixel));
}

void SphereView::zoom(int steps) {
    fieldOfViewDegrees = std::clamp(fieldOfViewDegrees - float(steps) * kFieldOfViewStepDegrees,
                                    kMinimumFieldOfViewDegrees, kMaximumFieldOfViewDegrees);
}

Matrix4 SphereView::modelViewMatrix() const {
    // The eye turns right by yaw and up by pitch, so the sphere turns the other way.
    return Matrix4::rotationX(-pitchDegrees * kRadiansPerDegree) *
           Matrix4::rotationY((yawDegrees + kCentreColumnYawDegrees) * kRadiansPerDegree);
}

std::array<float, 4> SphereView::eyeRect(int eye) const {
    const float second = eye == 1 ? 0.5f : 0.0f;
    switch (stereo) {
        case StereoLayout::topBottom:
            return {0, second, 1, 0.5f};
        case StereoLayout::sideBySide:
            return {second, 0, 0.5f, 1};
        case StereoLayout::mono:
            break;
    }
    return {0, 0, 1, 1};
}

}  // namespace zv

/*
 * Draws a sphere picture side by side for two eyes, from camera positions kEyeOffset to either
 * side of the centre. Each eye gets half the width, so the base class is given half the screen's
 * aspect.
 */
#include "video/VRBoxDisplayModel.h"

#include "platform/gpu/MainScreen.h"

namespace zv {

const VRBoxDisplayModel& VRBoxDisplayModel::shared() {
    // The screen size is read once, at first use; a later change does not reach this model.
    static const VRBoxDisplayModel model = [] {
        auto [w, h] = platform::mainScreenSize();
        return VRBoxDisplayModel(w, h);
    }();
    return model;
}

VRBoxDisplayModel::VRBoxDisplayModel(double screenWidth, double screenHeight)
    : SphereDisplayModel(aspectOf(screenWidth, screenHeight) * 0.5f) {
    const Matrix4 projection = Matrix4::perspective(kFieldOfView, aspect_, kNearZ, kFarZ);
    modelViewProjectionMatrixLeft =
        projection * Matrix4::lookAt({-kEyeOffset, 0, 0}, {0, 0, -1000}, {0, 1, 0});
    modelViewProjectionMatrixRight =
        projection * Matrix4::lookAt({kEyeOffset, 0, 0}, {0, 0, -1000}, {0, 1, 0});
}

void VRBoxDisplayModel::draw(platform::RenderEncoder& encoder, const SphereView& view) const {
    // The geometry is encoded once and serves both views; if that fails, nothing is drawn.
    if (!encodeGeometry(encoder)) return;
    const double half = encoder.drawable().width * 0.5;
    const double height = encoder.drawable().height;
    encoder.setViewport(0, 0, half, height);
    drawView(encoder, viewProjection(view, {-kEyeOffset, 0, 0}), view, 0);
    encoder.setViewport(half, 0, half, height);
    drawView(encoder, viewProjection(view, {kEyeOffset, 0, 0}), view, 1);
}

}  // namespace zv

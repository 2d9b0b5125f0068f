/*
 * Draws the sphere as one view with no eye offset, once its geometry is encoded.
 */
#include "video/VRDisplayModel.h"

#include "platform/gpu/MainScreen.h"

namespace zv {

const VRDisplayModel& VRDisplayModel::shared() {
    // Built once: a later change of screen size leaves its aspect as it was.
    static const VRDisplayModel model = [] {
        auto [w, h] = platform::mainScreenSize();
        return VRDisplayModel(w, h);
    }();
    return model;
}

VRDisplayModel::VRDisplayModel(double screenWidth, double screenHeight)
    : SphereDisplayModel(aspectOf(screenWidth, screenHeight)) {
    const Matrix4 projection = Matrix4::perspective(kFieldOfView, aspect_, kNearZ, kFarZ);
    // Only the target's direction counts, not its distance of 1000.
    modelViewProjectionMatrix = projection * Matrix4::lookAt({0, 0, 0}, {0, 0, -1000}, {0, 1, 0});
}

void VRDisplayModel::draw(platform::RenderEncoder& encoder, const SphereView& view) const {
    if (!encodeGeometry(encoder)) return;
    // The matrix comes from this view, not from the stored default.
    drawView(encoder, viewProjection(view, {0, 0, 0}), view, 0);
}

}  // namespace zv

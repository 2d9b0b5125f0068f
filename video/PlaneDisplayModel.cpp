/*
 * Fills in the geometry of one fixed rectangle on construction and draws it with a single indexed
 * call, ignoring the sphere view.
 */
#include "video/PlaneDisplayModel.h"

namespace zv {

const PlaneDisplayModel& PlaneDisplayModel::shared() {
    static const PlaneDisplayModel model;
    return model;
}

PlaneDisplayModel::PlaneDisplayModel() : DisplayModel(false) {
    positions_ = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1};
    // Pairs in the order of positions_: the bottom-left corner (-1, -1) takes (0, 1).
    texCoords_ = {0, 1, 0, 0, 1, 1, 1, 0};
    indices_ = {0, 1, 2, 3};
    primitiveType_ = platform::PrimitiveType::triangleStrip;
}

void PlaneDisplayModel::draw(platform::RenderEncoder& encoder, const SphereView&) const {
    if (!encodeGeometry(encoder)) return;
    drawIndexed(encoder);
}

}  // namespace zv

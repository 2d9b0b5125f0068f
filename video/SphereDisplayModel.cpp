/*
 * Builds the sphere's vertices and triangle list once, on construction, and gives derived models
 * the two steps of a draw. A derived model gets an eye's matrix from viewProjection and passes it
 * to drawView, which adds the rotations and the eye's texture rectangle. drawView does not encode
 * the geometry, so that has to come first.
 */
#include "video/SphereDisplayModel.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zv {

SphereDisplayModel::SphereDisplayModel(float aspect) : DisplayModel(true), aspect_(aspect) {
    primitiveType_ = platform::PrimitiveType::triangle;
    positions_.reserve(size_t(kRings * kPointsPerRing) * 4);
    texCoords_.reserve(size_t(kRings * kPointsPerRing) * 2);
    for (int i = 0; i < kRings; ++i) {
        const float ringAngle = float(i) * kAngleStep;
        for (int k = 0; k < kPointsPerRing; ++k) {
            const float pointAngle = float(k) * kAngleStep;
            positions_.insert(positions_.end(),
                              {std::cos(pointAngle) * std::sin(ringAngle), std::cos(ringAngle),
                               std::sin(pointAngle) * std::sin(ringAngle), 1.0f});
            // Dividing by the count less one makes the last point of a ring (k = 200) take u = 1
            // although it lies almost on the first, where u = 0; sharing one vertex would run the
            // whole picture backwards across the last strip.
            texCoords_.insert(texCoords_.end(),
                              {float(k) / float(kPointsPerRing - 1), float(i) / float(kRings - 1)});
        }
    }
    indices_.assign(size_t(kRings - 1) * size_t(kPointsPerRing - 1) * 6, 0);
    size_t n = 0;
    // The largest index is 100 * 201 + 200 = 20300, which fits uint16_t.
    auto v = [](int i, int k) { return uint16_t(i * kPointsPerRing + k); };
    for (int i = 0; i < kRings - 1; ++i)
        for (int k = 0; k < kPointsPerRing - 1; ++k) {
            // Two triangles per cell. In the first ring every point sits on the pole, so the
            // second triangle there has no area.
            for (uint16_t index :
                 {v(i, k), v(i + 1, k), v(i + 1, k + 1), v(i, k), v(i + 1, k + 1), v(i, k + 1)})
                indices_[n++] = index;
        }
}

float SphereDisplayModel::aspectOf(double width, double height) {
    return (width > 0 && height > 0) ? float(width / height) : 1.0f;
}

Matrix4 SphereDisplayModel::viewProjection(const SphereView& view, Vector3 eye) const {
    const float fov = view.fieldOfViewDegrees * std::numbers::pi_v<float> / 180;
    return Matrix4::perspective(fov, aspect_, kNearZ, kFarZ) *
           Matrix4::lookAt(eye, {0, 0, -1000}, {0, 1, 0});
}

void SphereDisplayModel::drawView(platform::RenderEncoder& encoder, const Matrix4& matrix,
                                  const SphereView& view, int eye) const {
    // The rightmost matrix acts first: the model's own turn, then the view's, then look-at and
    // projection.
    const Matrix4 mvp = matrix * view.modelViewMatrix() * modelViewMatrix;
    // The vertex stage's block: the matrix, then the eye's texture rectangle (std140 vec4).
    std::array<float, 20> block{};
    std::memcpy(block.data(), mvp.data(), sizeof(float) * 16);
    const auto rect = view.eyeRect(eye);
    std::copy(rect.begin(), rect.end(), block.begin() + 16);
    encoder.setVertexBytes(block.data(), sizeof block, 2);
    drawIndexed(encoder);
}

}  // namespace zv

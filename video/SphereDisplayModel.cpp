#include "video/SphereDisplayModel.h"

#include <cmath>

namespace zv {

SphereDisplayModel::SphereDisplayModel() : DisplayModel(true) {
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
            texCoords_.insert(texCoords_.end(),
                              {float(k) / float(kPointsPerRing - 1), float(i) / float(kRings - 1)});
        }
    }
    indices_.assign(size_t(kRings - 1) * size_t(kPointsPerRing - 1) * 6, 0);
    size_t n = 0;
    auto v = [](int i, int k) { return uint16_t(i * kPointsPerRing + k); };
    for (int i = 0; i < kRings - 1; ++i)
        for (int k = 0; k < kPointsPerRing - 1; ++k) {
            for (uint16_t index :
                 {v(i, k), v(i + 1, k), v(i + 1, k + 1), v(i, k), v(i + 1, k + 1), v(i, k + 1)})
                indices_[n++] = index;
        }
}

float SphereDisplayModel::aspectOf(double width, double height) {
    return (width > 0 && height > 0) ? float(width / height) : 1.0f;
}

void SphereDisplayModel::drawView(platform::RenderEncoder& encoder, const Matrix4& matrix) const {
    const Matrix4 mvp = matrix * modelViewMatrix;
    encoder.setVertexBytes(mvp.data(), sizeof(float) * 16, 2);
    drawIndexed(encoder);
}

}  // namespace zv

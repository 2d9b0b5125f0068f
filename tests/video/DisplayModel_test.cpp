// Geometry, matrices and pipeline choice of the display models: plain data, no GL needed.
#include <gtest/gtest.h>

#include <cmath>

#include "video/PlaneDisplayModel.h"
#include "video/VRBoxDisplayModel.h"
#include "video/VRDisplayModel.h"

namespace zv {
namespace {

TEST(PlaneDisplayModel, OneStripCoversClipSpaceWithTopRowAtVZero) {
    PlaneDisplayModel plane;
    EXPECT_EQ(plane.indexCount(), 4);
    EXPECT_EQ(plane.indices(), (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(plane.primitiveType(), platform::PrimitiveType::triangleStrip);
    const std::vector<float> positions = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1};
    const std::vector<float> texCoords = {0, 1, 0, 0, 1, 1, 1, 0};
    EXPECT_EQ(plane.positions(), positions);
    EXPECT_EQ(plane.texCoords(), texCoords);
    // Every vertex at the top of clip space (y = 1) samples the top row of the picture (v = 0).
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(plane.positions()[size_t(v) * 4 + 1] == 1,
                  plane.texCoords()[size_t(v) * 2 + 1] == 0);
}

TEST(SphereDisplayModel, GeometryTable) {
    VRDisplayModel sphere(1920, 1080);
    ASSERT_EQ(sphere.positions().size(), 20301u * 4);
    ASSERT_EQ(sphere.texCoords().size(), 20301u * 2);
    ASSERT_EQ(sphere.indexCount(), 120000);
    EXPECT_EQ(sphere.primitiveType(), platform::PrimitiveType::triangle);
    EXPECT_EQ(*std::max_element(sphere.indices().begin(), sphere.indices().end()), 20300);

    auto vertex = [&](size_t n) {
        const float* p = &sphere.positions()[n * 4];
        return std::array<float, 4>{p[0], p[1], p[2], p[3]};
    };
    // Vertex 0 is the top pole.
    EXPECT_NEAR(vertex(0)[0], 0, 1e-7);
    EXPECT_NEAR(vertex(0)[1], 1, 1e-7);
    EXPECT_NEAR(vertex(0)[2], 0, 1e-7);
    EXPECT_EQ(vertex(0)[3], 1);
    // Vertex 20300: ring 100, point 200.
    const double theta = 0.031415924;
    const auto last = vertex(20300);
    EXPECT_NEAR(last[0], std::cos(200 * theta) * std::sin(100 * theta), 1e-6);
    EXPECT_NEAR(last[1], std::cos(100 * theta), 1e-6);
    EXPECT_NEAR(last[2], std::sin(200 * theta) * std::sin(100 * theta), 1e-6);
    EXPECT_EQ(last[3], 1);
    // Every position is on the unit sphere; texture coordinates run (k / 200, i / 100).
    for (size_t n = 0; n < 20301; n += 97) {
        const auto p = vertex(n);
        EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-5) << n;
        EXPECT_FLOAT_EQ(sphere.texCoords()[n * 2], float(n % 201) / 200.0f);
        EXPECT_FLOAT_EQ(sphere.texCoords()[n * 2 + 1], float(n / 201) / 100.0f);
    }
    // Rings outer, points inner, two triangles per quad in this order.
    const std::vector<uint16_t> firstQuad = {0, 201, 202, 0, 202, 1};
    EXPECT_TRUE(std::equal(firstQuad.begin(), firstQuad.end(), sphere.indices().begin()));
    const std::vector<uint16_t> secondQuad = {1, 202, 203, 1, 203, 2};
    EXPECT_TRUE(std::equal(secondQuad.begin(), secondQuad.end(), sphere.indices().begin() + 6));
    const std::vector<uint16_t> lastQuad = {20098, 20299, 20300, 20098, 20300, 20099};
    EXPECT_TRUE(std::equal(lastQuad.begin(), lastQuad.end(), sphere.indices().end() - 6));
}

TEST(SphereDisplayModel, SingleViewLooksDownMinusZWithScreenAspect) {
    VRDisplayModel model(1600, 900);
    const float ys = 1.0f / std::tan(1.0471975f / 2);
    const Matrix4& m = model.modelViewProjectionMatrix;
    // The eye sits at the origin looking at -z, so the view is the identity and the matrix is
    // the projection itself.
    EXPECT_NEAR(m.m[0][0], ys / (1600.0f / 900.0f), 1e-5);
    EXPECT_NEAR(m.m[1][1], ys, 1e-5);
    EXPECT_NEAR(m.m[2][2], (400.0f + 0.1f) / (0.1f - 400.0f), 1e-6);
    EXPECT_NEAR(m.m[2][3], -1, 1e-6);
    EXPECT_NEAR(m.m[3][2], 2 * 400.0f * 0.1f / (0.1f - 400.0f), 1e-6);
    EXPECT_NEAR(m.m[3][3], 0, 1e-6);
    EXPECT_EQ(model.modelViewMatrix, Matrix4::identity());
}

TEST(SphereDisplayModel, EyeMatricesAreMirrorImagesThroughTheEyeX) {
    VRBoxDisplayModel box(1920, 1080);
    const Matrix4& left = box.modelViewProjectionMatrixLeft;
    const Matrix4& right = box.modelViewProjectionMatrixRight;
    EXPECT_NE(left, right);
    // The eyes differ only in the sign of x, so right = S · left · S with S = diag(-1, 1, 1, 1):
    // entries touching x in exactly one index change sign, every other entry is equal.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            const float sign = ((c == 0) != (r == 0)) ? -1.0f : 1.0f;
            EXPECT_NEAR(right.m[c][r], sign * left.m[c][r], 1e-6) << c << "," << r;
        }
    // Half-width viewports: the x scale uses half the screen's aspect.
    const float ys = 1.0f / std::tan(1.0471975f / 2);
    EXPECT_NEAR(left.m[0][0], ys / (1920.0f / 1080.0f * 0.5f), 1e-3);
    // The left eye is translated by +0.012 · xs in clip x (the world moves right).
    EXPECT_NEAR(left.m[3][0], 0.012f * ys / (1920.0f / 1080.0f * 0.5f), 1e-4);
}

TEST(DisplayModel, PipelineChoiceTable) {
    PlaneDisplayModel plane;
    VRDisplayModel vr(1920, 1080);
    struct Case {
        int planes, bitDepth;
        const char* fragment;
        platform::ColorFormat format;
    };
    using platform::ColorFormat;
    const Case cases[] = {
        {2, 8, "displayNV12Texture", ColorFormat::bgra8Unorm},
        {2, 10, "displayNV12Texture", ColorFormat::bgr10a2Unorm},
        {3, 8, "displayYUVTexture", ColorFormat::bgra8Unorm},
        {3, 10, "displayYUVTexture", ColorFormat::bgr10a2Unorm},
        {1, 8, "displayTexture", ColorFormat::bgra8Unorm},
        {1, 10, "displayTexture", ColorFormat::bgra8Unorm},
        {4, 8, "displayTexture", ColorFormat::bgra8Unorm},
        {0, 8, "displayTexture", ColorFormat::bgra8Unorm},
    };
    for (const Case& c : cases) {
        const auto& flat = plane.pipelineDescriptor(c.planes, c.bitDepth);
        EXPECT_EQ(flat.fragmentFunction, c.fragment) << c.planes << "/" << c.bitDepth;
        EXPECT_EQ(flat.colorFormat, c.format) << c.planes << "/" << c.bitDepth;
        EXPECT_EQ(flat.vertexFunction, "mapTexture");
        const auto& sphere = vr.pipelineDescriptor(c.planes, c.bitDepth);
        EXPECT_EQ(sphere.fragmentFunction, c.fragment);
        EXPECT_EQ(sphere.vertexFunction, "mapSphereTexture");
    }
}

TEST(SphereDisplayModel, NoScreenGivesFiniteMatrices) {
    VRDisplayModel model(0, 0);
    for (auto& column : model.modelViewProjectionMatrix.m)
        for (float v : column) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace zv

// The colour matrices and offsets, and which of them a picture gets.
#include <gtest/gtest.h>

#include "video/MetalRender.h"

namespace zv {
namespace {

// Builds the stored layout from three columns: each gets a zero fourth element, so column c, row r
// sits at index c * 4 + r. Column 0 multiplies Y, column 1 Cb, column 2 Cr.
ColorMatrix columns(std::array<float, 3> c0, std::array<float, 3> c1, std::array<float, 3> c2) {
    return {c0[0], c0[1], c0[2], 0, c1[0], c1[1], c1[2], 0, c2[0], c2[1], c2[2], 0};
}

TEST(ColorConversion, StoredMatricesAreExact) {
    // Stretch factors from video range to full range: y = 255 / 219 for luma, c = 255 / 224 for
    // chroma.
    const float y = 1.1643835f, c = 1.1383928f;
    // EXPECT_EQ allows no tolerance, so a constant changed in its last stored digit can fail here.
    EXPECT_EQ(MetalRender::colorConversion601FullRangeMatrix,
              columns({1, 1, 1}, {0, -0.3441363f, 1.772f}, {1.402f, -0.7141363f, 0}));
    EXPECT_EQ(MetalRender::colorConversion709FullRangeMatrix,
              columns({1, 1, 1}, {0, -0.1873243f, 1.8556f}, {1.5748f, -0.4681243f, 0}));
    EXPECT_EQ(
        MetalRender::colorConversion601VideoRangeMatrix,
        columns({y, y, y}, {0, -0.3441363f * c, 1.772f * c}, {1.402f * c, -0.7141363f * c, 0}));
    EXPECT_EQ(
        MetalRender::colorConversion709VideoRangeMatrix,
        columns({y, y, y}, {0, -0.1873243f * c, 1.8556f * c}, {1.5748f * c, -0.4681243f * c, 0}));
    // The chroma terms already include the stretch: 1.4746 * 1.1383928 gives 1.678674.
    EXPECT_EQ(MetalRender::colorConversion2020VideoRangeMatrix,
              columns({y, y, y}, {0, -0.18732254f, 2.1417723f}, {1.678674f, -0.6504207f, 0}));
    EXPECT_EQ(MetalRender::colorConversion2020FullRangeMatrix,
              columns({1, 1, 1}, {0, -0.16455f, 1.8814f}, {1.4746f, -0.57135f, 0}));
    // Luma moves by -16 / 255 and both chroma channels by -128 / 255; full range below leaves luma
    // at 0.
    EXPECT_EQ(MetalRender::colorOffsetVideoRangeMatrix,
              (ColorOffset{-0.0627451f, -0.5019608f, -0.5019608f, 0}));
    EXPECT_EQ(MetalRender::colorOffsetFullRangeMatrix,
              (ColorOffset{0, -0.5019608f, -0.5019608f, 0}));
    // Three columns of four 4-byte floats: the padding element counts, so packing the columns to
    // three floats would give 36.
    EXPECT_EQ(sizeof(ColorMatrix), 48u);
    EXPECT_EQ(sizeof(ColorOffset), 16u);
}

// Recomputes the chroma factors from the luma weights. For 601, CrR is 2 * (1 - 0.299) = 1.402 and
// CrG is -2 * 0.299 * 0.701 / 0.587 = -0.714136.
TEST(ColorConversion, FullRangeMatricesFollowFromKrKb) {
    struct Standard {
        double kr, kb;
        const ColorMatrix& m;
    } standards[] = {{0.299, 0.114, MetalRender::colorConversion601FullRangeMatrix},
                     {0.2126, 0.0722, MetalRender::colorConversion709FullRangeMatrix}};
    for (const auto& s : standards) {
        // The three luma weights sum to 1, which leaves 0.587 for green in 601.
        const double kg = 1 - s.kr - s.kb;
        EXPECT_NEAR(s.m[8], 2 * (1 - s.kr), 1e-6);               // CrR: column 2, row 0
        EXPECT_NEAR(s.m[6], 2 * (1 - s.kb), 1e-6);               // CbB: column 1, row 2
        EXPECT_NEAR(s.m[9], -2 * s.kr * (1 - s.kr) / kg, 1e-6);  // CrG: column 2, row 1
        EXPECT_NEAR(s.m[5], -2 * s.kb * (1 - s.kb) / kg, 1e-6);  // CbG: column 1, row 1
    }
}

TEST(ColorConversion, MatrixChoiceByAttachmentAndRange) {
    struct Case {
        std::optional<std::string> matrix;
        bool fullRange;
        const ColorMatrix* expected;
    };
    // The 240M name and a picture with no matrix name both expect the 601 pair; the range flag
    // then picks within the pair.
    const Case cases[] = {
        {"ITU-R 709-2", false, &MetalRender::colorConversion709VideoRangeMatrix},
        {"ITU-R 709-2", true, &MetalRender::colorConversion709FullRangeMatrix},
        {"ITU-R 2020", false, &MetalRender::colorConversion2020VideoRangeMatrix},
        {"ITU-R 2020", true, &MetalRender::colorConversion2020FullRangeMatrix},
        {"ITU-R 601-4", false, &MetalRender::colorConversion601VideoRangeMatrix},
        {"SMPTE 240M 1995", false, &MetalRender::colorConversion601VideoRangeMatrix},
        {std::nullopt, true, &MetalRender::colorConversion601FullRangeMatrix},
        {std::nullopt, false, &MetalRender::colorConversion601VideoRangeMatrix},
    };
    for (const Case& c : cases) {
        // Addresses are compared, not values, so colorMatrix must return a reference to the stored
        // matrix itself; an equal copy would fail.
        EXPECT_EQ(&MetalRender::colorMatrix(c.matrix, c.fullRange), c.expected)
            << c.matrix.value_or("none") << " full=" << c.fullRange;
        // The offset depends on the range alone, whatever the matrix name.
        EXPECT_EQ(&MetalRender::colorOffset(c.fullRange),
                  c.fullRange ? &MetalRender::colorOffsetFullRangeMatrix
                              : &MetalRender::colorOffsetVideoRangeMatrix);
    }
}

}  // namespace
}  // namespace zv

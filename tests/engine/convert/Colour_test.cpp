// Colour exactness of the video converter: whatever it hands on (a copy or a scaled picture),
// read back with the matrix and range it attaches, must show the colours swscale itself gets from
// the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/convert/ConvertSupport.h"
#include "engine/convert/PixelFormatTables.h"
#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/convert/VideoSwresample.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/image/FourCC.h"
#include "support/ColourReference.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zv {
namespace {

using platform::fourCC;
using test::compare;
using test::Comparison;
using test::flatMask;
using test::FramePtr;
using test::RGBImage;
using test::swscaleReference;

// Y'CbCr to R'G'B' from the published Kr/Kb of each matrix, the way the renderer does it.
struct Matrix {
    double kr, kb;
};
Matrix matrixFor(const std::optional<std::string>& name) {
    if (name == std::optional<std::string>("ITU-R 709-2")) return {0.2126, 0.0722};
    if (name == std::optional<std::string>("ITU-R 2020")) return {0.2627, 0.0593};
    if (name == std::optional<std::string>("SMPTE 240M 1995")) return {0.212, 0.087};
    return {0.299, 0.114};  // BT.601: the renderer's choice for anything else
}

uint8_t clampByte(double v) { return uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

// Samples y, cb, cr of `bits` bits, read with the given matrix and range.
void ycbcrToRGB(double y, double cb, double cr, int bits, Matrix m, bool fullRange, uint8_t* rgb) {
    const double scale = double(1 << (bits - 8));
    double yn, cbn, crn;
    if (fullRange) {
        const double max = double((1 << bits) - 1);
        yn = y / max;
        cbn = (cb - 128 * scale) / max;
        crn = (cr - 128 * scale) / max;
    } else {
        yn = (y - 16 * scale) / (219 * scale);
        cbn = (cb - 128 * scale) / (224 * scale);
        crn = (cr - 128 * scale) / (224 * scale);
    }
    const double kg = 1 - m.kr - m.kb;
    rgb[0] = clampByte(yn + 2 * (1 - m.kr) * crn);
    rgb[1] = clampByte(yn - 2 * m.kb * (1 - m.kb) / kg * cbn - 2 * m.kr * (1 - m.kr) / kg * crn);
    rgb[2] = clampByte(yn + 2 * (1 - m.kb) * cbn);
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// What the renderer would show for a pooled image buffer (chroma taken from the co-sited sample).
RGBImage readBack(const platform::ImageBuffer& b) {
    RGBImage out;
    out.width = b.width();
    out.height = b.height();
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    const auto& att = b.attachments();
    const Matrix m = matrixFor(att.yCbCrMatrix);
    const bool full = att.fullRangeVideo.value_or(true);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint8_t* px = &out.rgb[(size_t(y) * size_t(out.width) + size_t(x)) * 3];
            const auto& p0 = b.plane(0);
            const uint8_t* row0 = p0.data + size_t(y) * size_t(p0.bytesPerRow);
            switch (b.pixelFormat()) {
                case platform::kPixelFormat32BGRA:
                    px[0] = row0[x * 4 + 2];
                    px[1] = row0[x * 4 + 1];
                    px[2] = row0[x * 4 + 0];
                    break;
                case platform::kPixelFormat420YpCbCr8Planar: {
                    const auto& pu = b.plane(1);
                    const auto& pv = b.plane(2);
                    const size_t c = size_t(y / 2);
                    ycbcrToRGB(row0[x], pu.data[c * size_t(pu.bytesPerRow) + size_t(x / 2)],
                               pv.data[c * size_t(pv.bytesPerRow) + size_t(x / 2)], 8, m, full, px);
                    break;
                }
                case platform::kPixelFormat420YpCbCr10Planar:
                case platform::kPixelFormat420YpCbCr12Planar: {
                    // Samples in the low bits of 16-bit little-endian words.
                    const auto& pu = b.plane(1);
                    const auto& pv = b.plane(2);
                    const size_t c = size_t(y / 2);
                    ycbcrToRGB(le16(row0 + x * 2),
                               le16(pu.data + c * size_t(pu.bytesPerRow) + size_t(x / 2) * 2),
                               le16(pv.data + c * size_t(pv.bytesPerRow) + size_t(x / 2) * 2),
                               b.bitDepth(), m, full, px);
                    break;
                }
                case platform::kPixelFormat420YpCbCr8BiPlanarVideoRange:
                case platform::kPixelFormat420YpCbCr8BiPlanarFullRange: {
                    const auto& pc = b.plane(1);
                    const uint8_t* c = pc.data + size_t(y / 2) * size_t(pc.bytesPerRow);
                    ycbcrToRGB(row0[x], c[(x / 2) * 2], c[(x / 2) * 2 + 1], 8, m, full, px);
                    break;
                }
                case platform::kPixelFormat420YpCbCr10BiPlanarVideoRange:
                case platform::kPixelFormat420YpCbCr10BiPlanarFullRange: {
                    const auto& pc = b.plane(1);
                    const uint8_t* c = pc.data + size_t(y / 2) * size_t(pc.bytesPerRow);
                    ycbcrToRGB(le16(row0 + x * 2) >> 6, le16(c + (x / 2) * 4) >> 6,
                               le16(c + (x / 2) * 4 + 2) >> 6, 10, m, full, px);
                    break;
                }
                default:
                    ADD_FAILURE() << "unexpected buffer format";
                    return out;
            }
        }
    }
    return out;
}

struct ColourCase {
    const char* file;
    AVPixelFormat relabel;  // AV_PIX_FMT_NONE: as decoded
    AVColorSpace matrix;    // tag put on the decoded picture
    AVColorRange range;     // AVCOL_RANGE_NB: keep the decoded range
    bool sourceFull;        // how the source samples are to be read
    uint32_t expectedBuffer;
    const char* expectedMatrix;  // null: no matrix attachment
    bool expectedFull;
};
// Names the case in test listings by its file (the default prints raw bytes, pointers among them).
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.file; }

// Largest channel difference tolerated on flat pixels, in 8-bit levels. Copies are exact; the
// scaled paths (range-preserving 4:2:2/4:4:4 -> NV12, 10-bit -> P010, RGB -> full-range NV12) lose
// at most the rounding of one conversion step on each side.
constexpr int kFlatTolerance = 2;
// Mean channel difference over every pixel, edges included, where chroma subsampling blurs sharp
// colour edges by design.
constexpr double kMeanTolerance = 3.0;

class ConvertColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ConvertColour, HandedOnPixelsShowTheSourceColours) {
    const ColourCase& tc = GetParam();
    const std::string path = test::testMedia(tc.file);
    if (path.empty()) GTEST_SKIP() << "ZV_TEST_MEDIA not set";
    FramePtr frame = test::firstVideoFrame(path);
    ASSERT_TRUE(frame) << path;
    if (tc.relabel != AV_PIX_FMT_NONE) frame->format = tc.relabel;
    frame->colorspace = tc.matrix;
    if (tc.range != AVCOL_RANGE_NB) frame->color_range = tc.range;

    const auto format = AVPixelFormat(frame->format);
    const RGBImage ref =
        swscaleReference(frame.get(), format == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : format,
                         tc.matrix, tc.sourceFull);

    VideoSwresample converter;
    ConvertResult result = converter.convertFrame(frame.get(), {1, 25});
    ASSERT_TRUE(result.frame);
    ASSERT_FALSE(result.error);
    auto* video = dynamic_cast<VideoVTBFrame*>(result.frame.get());
    ASSERT_NE(video, nullptr);
    auto* platformBuffer = dynamic_cast<PlatformPixelBuffer*>(video->corePixelBuffer().get());
    ASSERT_NE(platformBuffer, nullptr) << "every drawable picture goes into a pooled buffer";
    const platform::ImageBuffer& image = *platformBuffer->imageBuffer();
    EXPECT_EQ(platform::fourCCString(image.pixelFormat()),
              platform::fourCCString(tc.expectedBuffer));
    EXPECT_EQ(image.attachments().yCbCrMatrix,
              tc.expectedMatrix ? std::optional<std::string>(tc.expectedMatrix) : std::nullopt);
    EXPECT_EQ(image.attachments().fullRangeVideo, std::optional<bool>(tc.expectedFull));

    const auto mask = flatMask(ref);
    const Comparison handedOn = compare(ref, readBack(image), mask);
    EXPECT_GT(handedOn.coverage, 0.4) << "too few flat pixels for the comparison to mean much";
    EXPECT_LE(handedOn.maxFlat, kFlatTolerance);
    EXPECT_LE(handedOn.meanAll, kMeanTolerance);

    // The still image reads the same attachments.
    auto still = platformBuffer->makeImage();
    ASSERT_TRUE(still);
    ASSERT_EQ(still->width, ref.width);
    ASSERT_EQ(still->height, ref.height);
    const Comparison fromStill =
        compare(ref, RGBImage{still->width, still->height, still->rgb}, mask);
    EXPECT_LE(fromStill.maxFlat, kFlatTolerance);
    EXPECT_LE(fromStill.meanAll, kMeanTolerance);
    std::printf(
        "[ colour   ] %-20s %-11s max %d on flat pixels (%.0f%% of the picture), mean %.2f "
        "overall; still image max %d, mean %.2f\n",
        tc.file, av_get_pix_fmt_name(format), handedOn.maxFlat, handedOn.coverage * 100,
        handedOn.meanAll, fromStill.maxFlat, fromStill.meanAll);
}

INSTANTIATE_TEST_SUITE_P(
    SourceFormats, ConvertColour,
    ::testing::Values(
        // Copied untouched, BT.709 limited range.
        ColourCase{"bars_yuv420p.nut", AV_PIX_FMT_NONE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, false,
                   fourCC("y420"), "ITU-R 709-2", false},
        // Full range from the file's range tag.
        ColourCase{"bars_yuvj420p.mkv", AV_PIX_FMT_NONE, AVCOL_SPC_BT470BG, AVCOL_RANGE_NB, true,
                   fourCC("y420"), "ITU-R 601-4", true},
        // Full range from the "J" format alone, no range tag.
        ColourCase{"bars_yuvj420p.mkv", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_SMPTE170M,
                   AVCOL_RANGE_UNSPECIFIED, true, fourCC("y420"), "ITU-R 601-4", true},
        ColourCase{"bars_yuv422p.nut", AV_PIX_FMT_NONE, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG,
                   false, fourCC("420v"), "ITU-R 601-4", false},
        // Full range through the scaler: the range must survive the conversion.
        ColourCase{"bars_yuv444p.nut", AV_PIX_FMT_NONE, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, true,
                   fourCC("420v"), "ITU-R 709-2", true},
        // 10 and 12 bits go on untouched, in the 3-plane 16-bit layout.
        ColourCase{"bars_yuv420p10le.nut", AV_PIX_FMT_NONE, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG,
                   false, fourCC("y4a0"), "ITU-R 2020", false},
        ColourCase{"bars_yuv420p12le.nut", AV_PIX_FMT_NONE, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, true,
                   fourCC("y4c0"), "ITU-R 709-2", true},
        ColourCase{"bars_nv12.nut", AV_PIX_FMT_NONE, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, false,
                   fourCC("420v"), "ITU-R 709-2", false},
        // Untagged: read as BT.601 by both sides.
        ColourCase{"bars_nv12.nut", AV_PIX_FMT_NONE, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
                   false, fourCC("420v"), nullptr, false},
        ColourCase{"bars_rgb24.nut", AV_PIX_FMT_NONE, AVCOL_SPC_RGB, AVCOL_RANGE_NB, true,
                   fourCC("420v"), "ITU-R 601-4", true},
        ColourCase{"bars_gray.nut", AV_PIX_FMT_NONE, AVCOL_SPC_UNSPECIFIED, AVCOL_RANGE_UNSPECIFIED,
                   true, fourCC("420v"), nullptr, true},
        ColourCase{"bars_bgra.nut", AV_PIX_FMT_NONE, AVCOL_SPC_RGB, AVCOL_RANGE_NB, true,
                   fourCC("BGRA"), nullptr, true}),
    [](const ::testing::TestParamInfo<ColourCase>& param) {
        std::string name = std::to_string(param.index) + "_" + param.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace
}  // namespace zv

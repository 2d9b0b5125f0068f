// Offscreen drawing of pictures at their native size, read back and compared with the media
// library's own RGB conversion of the same source (same matrix and range).
#include "video/MetalRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/convert/PixelBuffer.h"
#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/convert/VideoSwresample.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/gpu/GPUDevice.h"
#include "platform/gpu/RenderTarget.h"
#include "platform/image/FourCC.h"
#include "platform/image/ImageBuffer.h"
#include "video_TestSupport.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zv {
namespace {

// Checks the renderer's colours, orientation, bindings and handling of short buffers. For the
// colour tests a generated RGB ramp becomes a tagged frame in makeSource, reaches the renderer
// through the converter or a PixelBuffer, and is read back by drawNative, while referenceRGB
// converts that same frame on the CPU and compare measures the gap. Those helpers share the fixed
// size below, so a picture of another size cannot go through compare. The other tests build small
// image buffers by hand and look at chosen pixels or at the renderer's lastDraw record, which has
// to be read before the next draw.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct FrameDeleter {
    // av_frame_free wants the address of the pointer and clears it; here it clears the by-value
    // parameter, which is harmless because unique_ptr has already given the frame up.
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// The caller gets a frame with writable planes or null. The format and size must be set before
// av_frame_get_buffer, which derives the plane layout from them.
FramePtr allocFrame(AVPixelFormat format, int width, int height) {
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = width;
    f->height = height;
    // With an alignment of 64 a row may be padded, so readers have to step by linesize and not by
    // width times bytes per pixel. On failure the early return still frees the frame through
    // FramePtr.
    if (av_frame_get_buffer(f.get(), 64) < 0) return nullptr;
    return f;
}

// Everything but BT.709 and BT.2020 falls to BT.601: SMPTE170M and BT470BG, but also the RGB and
// unspecified tags used by the bgra, rgb24 and gray cases.
int swsColorspace(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_BT2020_NCL:
            return SWS_CS_BT2020;
        default:
            return SWS_CS_ITU601;
    }
}

// Runs the scaler between two same-sized frames with the Y'CbCr side described by (space, full).
bool scale(const AVFrame* src, AVFrame* dst, AVColorSpace space, bool fullRange) {
    // Source and destination have the same size, so the filter flags matter for chroma: going to
    // or from 4:2:0 still resamples those planes, and accurate rounding keeps the reference's own
    // error small.
    SwsContext* sws = sws_getContext(src->width, src->height, AVPixelFormat(src->format),
                                     dst->width, dst->height, AVPixelFormat(dst->format),
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                     nullptr, nullptr);
    if (!sws) return false;
    const int* table = sws_getCoefficients(swsColorspace(space));
    // Both sides get the same table and range, which lets one function serve RGB to Y'CbCr in
    // makeSource and the way back in referenceRGB. The last three values are neutral picture
    // controls: brightness 0, contrast and saturation 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws, table, fullRange, table, fullRange, 0, 1 << 16, 1 << 16);
    sws_scale(sws, src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
    sws_freeContext(sws);
    return true;
}

// Smooth colour ramps (so 4:2:0 chroma and bilinear sampling cost little) over most of the
// range, with a white block in the top-left corner.
FramePtr makeRGBPicture() {
    FramePtr rgb = allocFrame(AV_PIX_FMT_RGB24, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = rgb->data[0] + y * rgb->linesize[0] + x * 3;
            // Integer arithmetic multiplies before dividing, so the ramp keeps its steps: x = 0
            // gives 20, x = 160 gives 20 + 34400 / 319 = 127, and x = 319 gives 235. Green does
            // the same down the rows.
            p[0] = uint8_t(20 + 215 * x / (kWidth - 1));
            p[1] = uint8_t(20 + 215 * y / (kHeight - 1));
            // The sine swings by 100 around 127.5, so blue stays between 27 and 227 and the cast
            // cannot wrap.
            p[2] = uint8_t(127.5 + 100 * std::sin(x * 0.02 + y * 0.015));
        }
    return rgb;
}

// One colour case. The space and range are used twice, as arguments to the scaler and as tags on
// the frame, so the picture's samples and its description agree.
struct Source {
    const char* name;
    AVPixelFormat format;
    AVColorSpace space;
    bool fullRange;
};
// Names the case in test listings (the default prints raw bytes, a pointer among them).
void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

// Builds the picture in the wanted format, or returns null when allocation or the scaler setup
// fails. The samples are encoded with the same matrix and range that the tags then announce; if
// the two differed, the renderer would decode with the wrong matrix and the comparison would fail.
FramePtr makeSource(const Source& s) {
    FramePtr rgb = makeRGBPicture();
    FramePtr frame = allocFrame(s.format, kWidth, kHeight);
    if (!frame || !scale(rgb.get(), frame.get(), s.space, s.fullRange)) return nullptr;
    frame->colorspace = s.space;
    frame->color_range = s.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Primaries and transfer are set for BT.2020 and BT.709; the other spaces keep the unspecified
    // defaults of a new frame. The BT.2020 10-bit transfer is an SDR curve, not PQ or HLG.
    if (s.space == AVCOL_SPC_BT2020_NCL) {
        frame->color_primaries = AVCOL_PRI_BT2020;
        frame->color_trc = AVCOL_TRC_BT2020_10;
    } else if (s.space == AVCOL_SPC_BT709) {
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
    }
    return frame;
}

// Starts from the encoded frame and not from the original ramp, so what was lost to chroma
// subsampling and rounding is lost on both sides and does not count against the renderer.
std::vector<uint8_t> referenceRGB(const AVFrame* frame, const Source& s) {
    FramePtr rgb = allocFrame(AV_PIX_FMT_RGB24, kWidth, kHeight);
    scale(frame, rgb.get(), s.space, s.fullRange);
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3);
    // Copies row by row to drop any padding: compare expects tightly packed rows of 320 * 3 = 960
    // bytes.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&out[size_t(y) * kWidth * 3], rgb->data[0] + y * rgb->linesize[0],
                    size_t(kWidth) * 3);
    return out;
}

// The error per channel in 8-bit steps, and the largest single error over the three channels
// together.
struct Difference {
    double mean[3] = {0, 0, 0};
    int max = 0;
};

// Both buffers must hold the full kWidth by kHeight picture, since no size is checked here.
// Callers assert that the draw succeeded first, because drawNative returns an empty vector when it
// gets no target.
Difference compare(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& rgb) {
    Difference d;
    const size_t n = size_t(kWidth) * kHeight;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            // Pixels are 4 bytes apart on one side and 3 on the other, and alpha is ignored.
            // Widening to int lets the difference go negative before abs.
            const int e = std::abs(int(rgba[i * 4 + size_t(c)]) - int(rgb[i * 3 + size_t(c)]));
            d.mean[c] += e;
            d.max = std::max(d.max, e);
        }
    // Until here the means hold plain sums over 320 * 240 = 76800 pixels.
    for (double& m : d.mean) m /= double(n);
    return d;
}

// Draws a picture at its native size into a target of the renderer's colour format.
std::vector<uint8_t> drawNative(MetalRender& render, const BufferProtocol& picture,
                                bool* drawn = nullptr, DisplayEnum display = DisplayEnum::plane) {
    // Pictures deeper than 8 bits get a 10-bit target, so a 12-bit picture is also drawn into
    // bgr10a2. The read-back has one byte per channel in either case, which lets the tests index
    // both alike.
    auto target =
        platform::RenderTarget::make(picture.width(), picture.height(),
                                     picture.bitDepth() > 8 ? platform::ColorFormat::bgr10a2Unorm
                                                            : platform::ColorFormat::bgra8Unorm);
    // Leaves *drawn as the caller set it, so callers start it at false to have a missing target
    // count as a failed draw.
    if (!target) return {};
    const bool ok = render.draw(picture, display, target->drawable());
    if (drawn) *drawn = ok;
    return target->readRGBA();
}

// Two fixtures without members, so that the converter path and the PixelBuffer path can each be
// given their own list of sources.
class MetalRenderColour : public ::testing::TestWithParam<Source> {};
class PixelBufferColour : public ::testing::TestWithParam<Source> {};

// Decoded pictures go through the engine's converter (pooled image buffers or PixelBuffers),
// then the renderer; the result matches the media library's conversion of the source.
TEST_P(MetalRenderColour, ConvertedPictureMatchesReferenceConversion) {
    ZV_REQUIRE_GL();
    const Source& s = GetParam();
    FramePtr frame = makeSource(s);
    ASSERT_TRUE(frame) << s.name;
    VideoSwresample converter;
    ConvertResult result = converter.convertFrame(frame.get(), Timebase{1, 25});
    ASSERT_TRUE(result.frame) << s.name;
    // The test needs the concrete frame type to reach its pixel buffer; the assertion below stops
    // it before a failed cast or an absent buffer is dereferenced.
    auto* video = dynamic_cast<VideoVTBFrame*>(result.frame.get());
    ASSERT_TRUE(video && video->corePixelBuffer()) << s.name;

    MetalRender render;
    bool drawn = false;
    auto pixels = drawNative(render, *video->corePixelBuffer(), &drawn);
    ASSERT_TRUE(drawn) << s.name;
    Difference d = compare(pixels, referenceRGB(frame.get(), s));
    std::printf("[ colour ] %-26s mean abs error R %.3f G %.3f B %.3f, max %d (of 255)\n", s.name,
                d.mean[0], d.mean[1], d.mean[2], d.max);
    // The limit applies to each channel's mean, not to the maximum, which is just printed. A mean
    // of 2.0 allows a summed error of 153600 over the picture, so isolated outliers pass while a
    // wrong matrix or range shifts whole areas and does not.
    for (double m : d.mean) EXPECT_LE(m, 2.0) << s.name;
    converter.releaseConverter();
}

// The same pictures copied straight into a PixelBuffer: textures over GPU buffers.
TEST_P(PixelBufferColour, PixelBufferMatchesReferenceConversion) {
    ZV_REQUIRE_GL();
    const Source& s = GetParam();
    FramePtr frame = makeSource(s);
    // Goes around VideoSwresample, so a failure here but not in the converter test points at the
    // PixelBuffer or its textures.
    PixelBuffer picture(frame.get());
    MetalRender render;
    bool drawn = false;
    auto pixels = drawNative(render, picture, &drawn);
    ASSERT_TRUE(drawn);
    Difference d = compare(pixels, referenceRGB(frame.get(), s));
    std::printf("[ colour ] %-26s (PixelBuffer) mean R %.3f G %.3f B %.3f, max %d\n", s.name,
                d.mean[0], d.mean[1], d.mean[2], d.max);
    for (double m : d.mean) EXPECT_LE(m, 2.0) << s.name;
}

// The bgra and rgb24 entries carry the RGB space and full range, as they hold no Y'CbCr to decode.
// The gray entry is left unspecified, which swsColorspace turns into BT.601 for the reference.
INSTANTIATE_TEST_SUITE_P(
    Pictures, MetalRenderColour,
    ::testing::Values(
        Source{"yuv420p BT.601 limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, false},
        Source{"yuv420p BT.709 limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, false},
        Source{"yuvj420p BT.601 full", AV_PIX_FMT_YUVJ420P, AVCOL_SPC_BT470BG, true},
        Source{"yuv420p BT.709 full", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, true},
        // 10 and 12 bits drawn directly from their 16-bit planes.
        Source{"yuv420p10le BT.2020 limited", AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_NCL, false},
        Source{"yuv420p10le BT.709 full", AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT709, true},
        Source{"yuv420p12le BT.601 limited", AV_PIX_FMT_YUV420P12LE, AVCOL_SPC_SMPTE170M, false},
        Source{"nv12 BT.709 limited", AV_PIX_FMT_NV12, AVCOL_SPC_BT709, false},
        Source{"p010 BT.2020 limited", AV_PIX_FMT_P010LE, AVCOL_SPC_BT2020_NCL, false},
        Source{"bgra", AV_PIX_FMT_BGRA, AVCOL_SPC_RGB, true},
        Source{"rgb24", AV_PIX_FMT_RGB24, AVCOL_SPC_RGB, true},
        Source{"gray", AV_PIX_FMT_GRAY8, AVCOL_SPC_UNSPECIFIED, true},
        Source{"yuv444p BT.601 limited", AV_PIX_FMT_YUV444P, AVCOL_SPC_SMPTE170M, false}),
    [](const auto& param) {
        std::string name = param.param.name;
        // GoogleTest accepts letters, digits and underscores in these names and needs them unique
        // within a suite: "yuv420p BT.601 limited" becomes "yuv420p_BT_601_limited". Two sources
        // that differ in punctuation alone would collide. The cast is needed because isalnum is
        // undefined for negative char values.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A shorter list that still covers three-plane, two-plane and packed layouts, at 8 bits and above.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PixelBufferColour,
    ::testing::Values(
        Source{"yuv420p BT.601 limited", AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, false},
        Source{"yuv420p BT.709 full", AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, true},
        Source{"nv12 BT.709 limited", AV_PIX_FMT_NV12, AVCOL_SPC_BT709, false},
        Source{"p010 BT.2020 limited", AV_PIX_FMT_P010LE, AVCOL_SPC_BT2020_NCL, false},
        Source{"yuv420p10le BT.2020 limited", AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_NCL, false},
        Source{"bgra", AV_PIX_FMT_BGRA, AVCOL_SPC_RGB, true}),
    [](const auto& param) {
        std::string name = param.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// A picture drawn by the flat model keeps its orientation: the marker in the picture's top-left
// corner lands in the target's top-left corner, not in any other.
TEST(MetalRender, PlaneFrameIsNeitherFlippedNorMirrored) {
    ZV_REQUIRE_GL();
    // One packed format and one with separate planes, as they are drawn by different fragment
    // functions.
    for (uint32_t format : {platform::kPixelFormat32BGRA, platform::kPixelFormat420YpCbCr8Planar}) {
        auto image = platform::ImageBuffer::make(format, 64, 48);
        ASSERT_TRUE(image);
        // Black (limited-range luma 16, neutral chroma), with a white 8x8 block at the top left.
        for (int p = 0; p < image->storedPlaneCount(); ++p) {
            auto& plane = image->plane(p);
            const bool bgra = format == platform::kPixelFormat32BGRA;
            for (int y = 0; y < plane.height; ++y)
                for (int x = 0; x < plane.width * plane.bytesPerPixel; ++x) {
                    // x counts bytes, so dividing first gives the sample, and doubling brings a
                    // chroma sample back to picture coordinates. In BGRA, byte 31 belongs to pixel
                    // 7, inside the marker, and byte 32 to pixel 8, outside it.
                    const int px = x / plane.bytesPerPixel * (p == 0 ? 1 : 2);
                    const bool marker = px < 8 && y * (p == 0 ? 1 : 2) < 8;
                    // Chroma is 128 inside and outside the marker, since black and white are both
                    // neutral; the marker exists in luma alone.
                    uint8_t value =
                        bgra ? (marker ? 255 : 0) : (p == 0 ? (marker ? 235 : 16) : 128);
                    // The fourth byte of a BGRA pixel is alpha, kept opaque for the black area
                    // too.
                    if (bgra && x % 4 == 3) value = 255;
                    plane.data[y * plane.bytesPerRow + x] = value;
                }
        }
        // Must agree with the 16 and 235 written above. Read as full range, black would come out
        // as 16 and white as 235, missing both the below-15 and the above-240 checks.
        image->attachments().fullRangeVideo = false;
        PlatformPixelBuffer picture(image);
        MetalRender render;
        auto pixels = drawNative(render, picture);
        ASSERT_FALSE(pixels.empty());
        // Reads the green byte, which stands for brightness because the picture is grey
        // throughout.
        auto luminance = [&](int x, int y) { return pixels[(size_t(y) * 64 + size_t(x)) * 4 + 1]; };
        EXPECT_GT(luminance(2, 2), 240) << platform::fourCCString(format);
        // Column 61 is where column 2 lands when mirrored (63 - 2), and row 45 is where row 2
        // lands when flipped (47 - 2).
        EXPECT_LT(luminance(61, 2), 15) << "mirrored " << platform::fourCCString(format);
        EXPECT_LT(luminance(2, 45), 15) << "flipped " << platform::fourCCString(format);
        EXPECT_LT(luminance(61, 45), 15) << platform::fourCCString(format);
    }
}

// What each layout binds: BGRA without conversion buffers, a 10-bit bi-planar picture with the
// 10-bit pipeline and 16-bit textures, an untagged picture with BT.601 full range.
TEST(MetalRender, BindingsFollowThePictureLayout) {
    ZV_REQUIRE_GL();
    // One renderer serves all the blocks below, so each reads lastDraw right after its own draw.
    // The pixel contents are left unset because the bindings alone are checked.
    MetalRender render;
    {
        auto image = platform::ImageBuffer::make(platform::kPixelFormat32BGRA, 32, 32);
        PlatformPixelBuffer picture(image);
        bool drawn = false;
        drawNative(render, picture, &drawn);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(render.lastDraw().pipeline->fragmentFunction, "displayTexture");
        EXPECT_EQ(render.lastDraw().matrix, nullptr);
        EXPECT_EQ(render.lastDraw().textureCount, 1);
    }
    {
        auto image = platform::ImageBuffer::make(
            platform::kPixelFormat420YpCbCr10BiPlanarVideoRange, 32, 32);
        image->attachments().yCbCrMatrix = "ITU-R 2020";
        image->attachments().fullRangeVideo = false;
        PlatformPixelBuffer picture(image);
        // Luma takes a single-channel 16-bit texture, and the interleaved chroma pair a
        // two-channel one.
        EXPECT_EQ(MetalTextureCache::planeFormats(*image),
                  (std::vector<platform::TextureFormat>{platform::TextureFormat::r16,
                                                        platform::TextureFormat::rg16}));
        bool drawn = false;
        drawNative(render, picture, &drawn);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(render.lastDraw().pipeline->fragmentFunction, "displayNV12Texture");
        EXPECT_EQ(render.lastDraw().pipeline->colorFormat, platform::ColorFormat::bgr10a2Unorm);
        // Compared by address: this layout has to use the shared table itself, not a rescaled
        // matrix as the planar formats below do.
        EXPECT_EQ(render.lastDraw().matrix, &MetalRender::colorConversion2020VideoRangeMatrix);
        EXPECT_EQ(render.lastDraw().offset, &MetalRender::colorOffsetVideoRangeMatrix);
        EXPECT_EQ(render.lastDraw().textureCount, 2);
    }
    for (auto [format, depth] : {std::pair{platform::kPixelFormat420YpCbCr10Planar, 10},
                                 std::pair{platform::kPixelFormat420YpCbCr12Planar, 12}}) {
        auto image = platform::ImageBuffer::make(format, 32, 32);
        image->attachments().yCbCrMatrix = "ITU-R 709-2";
        image->attachments().fullRangeVideo = false;
        PlatformPixelBuffer picture(image);
        EXPECT_EQ(MetalTextureCache::planeFormats(*image),
                  (std::vector<platform::TextureFormat>(3, platform::TextureFormat::r16)));
        bool drawn = false;
        drawNative(render, picture, &drawn);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(render.lastDraw().pipeline->fragmentFunction, "displayYUVTexture");
        EXPECT_EQ(render.lastDraw().pipeline->colorFormat, platform::ColorFormat::bgr10a2Unorm);
        const ColorMatrix& matrix = *render.lastDraw().matrix;
        const ColorMatrix& plain = MetalRender::colorConversion709VideoRangeMatrix;
        // These samples sit in the low bits of a 16-bit texel, so full-scale 10-bit 1023 is read
        // as 1023 / 65535, about 0.0156. The matrix makes up for it with a factor of about 64.06
        // at 10 bits and 16.004 at 12.
        const float scale = 65535.0f / float((1 << depth) - 1);
        EXPECT_FLOAT_EQ(matrix[0], plain[0] * scale) << depth;
        EXPECT_FLOAT_EQ(matrix[8], plain[8] * scale) << depth;
        // The offset is divided by the factor the matrix is multiplied by, since it applies to the
        // sample before the matrix: (s + o / k) * (m * k) equals (s * k + o) * m.
        EXPECT_FLOAT_EQ((*render.lastDraw().offset)[0],
                        MetalRender::colorOffsetVideoRangeMatrix[0] / scale)
            << depth;
        EXPECT_EQ(render.lastDraw().textureCount, 3);
    }
    {
        auto image = platform::ImageBuffer::make(platform::kPixelFormat420YpCbCr8Planar, 32, 32);
        PlatformPixelBuffer picture(image);  // no matrix, no range attachment
        bool drawn = false;
        drawNative(render, picture, &drawn);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(render.lastDraw().pipeline->fragmentFunction, "displayYUVTexture");
        EXPECT_EQ(render.lastDraw().matrix, &MetalRender::colorConversion601FullRangeMatrix);
        // Full-range luma starts at zero, so there is no black level to take away.
        EXPECT_EQ((*render.lastDraw().offset)[0], 0.0f);
        EXPECT_EQ(render.lastDraw().textureCount, 3);
    }
}

// The sphere models draw once (one view) or twice (two eye viewports); the picture seen from the
// centre covers the whole target.
TEST(MetalRender, SphereModelsDrawTheirViews) {
    ZV_REQUIRE_GL();
    auto image = platform::ImageBuffer::make(platform::kPixelFormat32BGRA, 64, 32);
    // Fills each row's 256 bytes, alpha included, with one value. With a uniform picture it does
    // not matter which part of the sphere a target pixel looks at.
    for (int y = 0; y < 32; ++y)
        std::memset(image->plane(0).data + y * image->plane(0).bytesPerRow, 200, 64 * 4);
    PlatformPixelBuffer picture(image);
    MetalRender render;
    for (auto [display, draws] :
         {std::pair{DisplayEnum::vr, 1}, std::pair{DisplayEnum::vrBox, 2}}) {
        auto target = platform::RenderTarget::make(200, 100, platform::ColorFormat::bgra8Unorm);
        ASSERT_TRUE(render.draw(picture, display, target->drawable()));
        // The renderer is reused for both models, so the 2 expected for vrBox also shows that the
        // count starts afresh with each draw; a running total would give 3.
        EXPECT_EQ(render.lastDraw().drawCalls, draws);
        auto pixels = target->readRGBA();
        // Points near two opposite corners and at the centre, where the red byte must come back as
        // exactly 200.
        for (auto [x, y] : {std::pair{10, 10}, std::pair{100, 50}, std::pair{190, 90}})
            EXPECT_EQ(pixels[(size_t(y) * 200 + size_t(x)) * 4], 200) << x << "," << y;
    }
}

// Broken inputs skip the frame instead of drawing garbage or reading past a buffer.
// Every pipeline a display model may ask for builds on this GL, with the compiler's words when
// one does not (a shader that fails to build leaves every picture of its kind undrawn).
TEST(MetalRender, EveryPipelineBuilds) {
    ZV_REQUIRE_GL();
    auto* device = platform::GPUDevice::current();
    ASSERT_TRUE(device);
    // Covers 2 models, 3 plane counts, 2 depths and 3 transfers, 36 pipelines in all. The
    // expectation is not fatal, so one failing shader does not hide the others.
    for (DisplayEnum display : {DisplayEnum::plane, DisplayEnum::vr})
        for (int planes : {1, 2, 3})
            for (int depth : {8, 10})
                for (auto transfer : {ToneMapping::Transfer::sdr, ToneMapping::Transfer::pq,
                                      ToneMapping::Transfer::hlg}) {
                    const auto& descriptor = MetalRender::displayModel(display).pipelineDescriptor(
                        planes, depth, transfer);
                    // Declared inside the innermost loop so that a message holds the log of its
                    // own pipeline.
                    std::string log;
                    EXPECT_TRUE(device->makeRenderPipeline(descriptor, &log))
                        << descriptor.vertexFunction << " / " << descriptor.fragmentFunction << ": "
                        << log;
                }
}

// Works on the texture cache directly. The formats, widths, heights, buffers and strides are
// parallel lists with one entry per plane, and a plane that cannot be made is left out of the
// result instead of appearing as a null entry.
TEST(MetalRender, UnusablePicturesAreSkipped) {
    ZV_REQUIRE_GL();
    MetalTextureCache cache;
    auto small = std::shared_ptr<GPUBuffer>(GPUBuffer::make(16));
    // Rows of 64 bytes × 32 rows cannot come from a 16-byte buffer; a missing buffer is left out.
    auto textures = cache.textures({GPUPixelFormat::r8Unorm, GPUPixelFormat::rg8Unorm}, {64, 32},
                                   {32, 16}, {small, nullptr}, {64, 64});
    EXPECT_TRUE(textures.empty());
    // Fewer buffers than formats.
    auto big = std::shared_ptr<GPUBuffer>(GPUBuffer::make(64 * 32));
    // The luma plane needs 64 * 32 = 2048 bytes, exactly what this buffer holds, so a full fit is
    // accepted. The second format has no buffer to pair with and yields nothing, leaving one
    // texture.
    textures = cache.textures({GPUPixelFormat::r8Unorm, GPUPixelFormat::rg8Unorm}, {64, 32},
                              {32, 16}, {big}, {64, 64});
    EXPECT_EQ(textures.size(), 1u);
}

}  // namespace
}  // namespace zv

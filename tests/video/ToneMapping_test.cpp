// HDR pictures drawn for an SDR screen: generated PQ and HLG patterns (scripts/gen-test-media.sh)
// decoded, converted by the engine, drawn by the renderer and read back, against the curves as
// the standards write them (computed here in double precision) and against ffmpeg's own tone
// mapping; SDR pictures keep the plain path.
#include "video/ToneMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine/convert/ConvertSupport.h"
#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/convert/VideoSwresample.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/gpu/RenderTarget.h"
#include "platform/image/FourCC.h"
#include "platform/image/ImageBuffer.h"
#include "video/MetalRender.h"
#include "video_TestSupport.h"

namespace zv {
namespace {

// The patterns: nine patches 40 pixels wide, 40 high.
constexpr int kPatchWidth = 40;
constexpr int kPatches = 9;
enum Patch { kBlack, kMidGrey, kReferenceWhite, kBright, kBrighter, kRed, kGreen, kBlue, kDim };

// --- the curves, from the standards -----------------------------------------------------------

double pqToNits(double e) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double p = std::pow(std::clamp(e, 0.0, 1.0), 1 / m2);
    return 10000 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
}

double nitsToPQ(double nits) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double y = std::pow(std::clamp(nits / 10000, 0.0, 1.0), m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// A grey HLG signal on a 1000-nit display: inverse OETF, then the OOTF (gamma 1.2).
double hlgGreyToNits(double e) {
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    const double scene = e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
    return 1000 * std::pow(scene, 1.2);
}

// BT.2390 EETF (black at 0) from the source peak to reference white, in nits.
double eetf(double nits, double sourcePeak) {
    const double target = ToneMapping::kReferenceWhiteNits;
    const double sourcePQ = nitsToPQ(sourcePeak);
    const double maxLum = nitsToPQ(target) / sourcePQ;
    double e = std::min(nitsToPQ(nits) / sourcePQ, 1.0);
    const double ks = 1.5 * maxLum - 0.5;
    if (e > ks) {
        const double t = (e - ks) / (1 - ks);
        e = (2 * t * t * t - 3 * t * t + 1) * ks + (t * t * t - 2 * t * t + t) * (1 - ks) +
            (-2 * t * t * t + 3 * t * t) * maxLum;
    }
    return pqToNits(e * sourcePQ);
}

// Display light on the SDR screen (reference white = 1) → its BT.1886 code of 8 bits.
double screenCode(double nits) {
    return 255 * std::pow(std::clamp(nits / ToneMapping::kReferenceWhiteNits, 0.0, 1.0), 1 / 2.4);
}

// --- drawing --------------------------------------------------------------------------------

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Drawn {
    std::vector<uint8_t> rgba;
    int width = 0;
    Rgb at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    Rgb patch(int index) const { return at(index * kPatchWidth + kPatchWidth / 2, 20); }
};

// Draws a picture at its native size the way the view does (10-bit target above 8 bits).
Drawn drawPicture(MetalRender& render, const BufferProtocol& picture) {
    auto target =
        platform::RenderTarget::make(picture.width(), picture.height(),
                                     picture.bitDepth() > 8 ? platform::ColorFormat::bgr10a2Unorm
                                                            : platform::ColorFormat::bgra8Unorm);
    if (!target || !render.draw(picture, DisplayEnum::plane, target->drawable())) return {};
    return {target->readRGBA(), picture.width()};
}

// The first picture of a generated fixture, through the engine's converter and the renderer.
struct Fixture {
    const char* name;
    const char* file;
    double sourcePeak;  // what the EETF must roll off from
    double (*greyToNits)(double);
    double grey[5];  // the grey patches' levels: nits for PQ, signal for HLG
};

double nitsAsIs(double nits) { return nits; }

const Fixture kFixtures[] = {
    {"PQ", "hdr_pq_patches.mkv", 4000, nitsAsIs, {0, 26, 203, 1000, 4000}},
    {"HLG", "hdr_hlg_patches.mkv", 1000, hlgGreyToNits, {0, 0.38, 0.75, 1.0, 0.9}},
};

struct Rendered {
    Drawn drawn;
    MetalRender::DrawReport report;
};

// The first picture of a generated film, through the engine's converter and the renderer.
Rendered renderFirstPicture(const char* file) {
    const std::string path = test::testMedia(file);
    if (path.empty()) return {};
    test::FramePtr frame = test::firstVideoFrame(path);
    if (!frame) return {};
    VideoSwresample converter;
    ConvertResult result = converter.convertFrame(frame.get(), Timebase{1, 25});
    auto* video = dynamic_cast<VideoVTBFrame*>(result.frame.get());
    if (!video || !video->corePixelBuffer()) return {};
    MetalRender render;
    Rendered out{drawPicture(render, *video->corePixelBuffer()), render.lastDraw()};
    converter.releaseConverter();
    return out;
}

Rendered renderFixture(const Fixture& f) { return renderFirstPicture(f.file); }

// Greys land where the curve puts them: black stays black, mid grey and reference white on the
// EETF's values, the highlights rolled off below white yet apart from each other.
TEST(ToneMapping, GreyPatchesLandWhereTheCurveSays) {
    ZV_REQUIRE_GL();
    for (const Fixture& f : kFixtures) {
        Rendered r = renderFixture(f);
        ASSERT_FALSE(r.drawn.rgba.empty()) << f.name << ": fixture missing or not drawn";
        ASSERT_TRUE(r.report.toneMapping) << f.name;
        EXPECT_FLOAT_EQ(r.report.toneMapping->parameters[1], float(f.sourcePeak)) << f.name;
        // 8-bit codes of each grey patch; 1.5 codes cover the 10-bit target and float maths.
        double expected[5];
        for (int i = 0; i < 5; ++i) {
            expected[i] = screenCode(eetf(f.greyToNits(f.grey[i]), f.sourcePeak));
            const Rgb got = r.drawn.patch(i);
            for (int c : {got.r, got.g, got.b})
                EXPECT_NEAR(c, expected[i], 1.5) << f.name << " grey patch " << i;
            std::printf("[ tone ] %s grey %g → %d %d %d (curve %.1f)\n", f.name, f.grey[i], got.r,
                        got.g, got.b, expected[i]);
        }
        EXPECT_EQ(r.drawn.patch(kBlack).g, 0) << f.name;
        // Reference white is rolled off a little, not clipped.
        EXPECT_LT(r.drawn.patch(kReferenceWhite).g, 250) << f.name;
        EXPECT_GT(r.drawn.patch(kReferenceWhite).g, 200) << f.name;
    }
    // PQ: the 1000-nit highlight is rolled off (not clipped to white) and stays apart from 4000.
    Rendered pq = renderFixture(kFixtures[0]);
    ASSERT_FALSE(pq.drawn.rgba.empty());
    EXPECT_LT(pq.drawn.patch(kBright).g, 254);
    EXPECT_GE(pq.drawn.patch(kBrighter).g - pq.drawn.patch(kBright).g, 3);
    EXPECT_GT(pq.drawn.patch(kBright).g, pq.drawn.patch(kReferenceWhite).g);
}

// BT.2020's primaries lie outside BT.709: they must come out inside it (every channel a real
// value, no channel stuck at 0 or 255 as a hard clip leaves them) and keep their hue. Hue here is
// the angle of the chromaticity (x, y) around D65; a hard clip turns BT.2020 green by about 14°.
TEST(ToneMapping, Bt2020PrimariesLandInsideBt709KeepingTheirHue) {
    ZV_REQUIRE_GL();
    constexpr double kHueBoundDegrees = 3.0;
    const double white[2] = {0.3127, 0.3290};
    auto hueOf = [&](double x, double y) {
        return std::atan2(y - white[1], x - white[0]) * 180 / std::numbers::pi;
    };
    struct Primary {
        Patch patch;
        double x, y;  // BT.2020 chromaticity
    } primaries[] = {{kRed, 0.708, 0.292}, {kGreen, 0.170, 0.797}, {kBlue, 0.131, 0.046}};
    for (const Fixture& f : kFixtures) {
        Rendered r = renderFixture(f);
        ASSERT_FALSE(r.drawn.rgba.empty()) << f.name;
        for (const Primary& p : primaries) {
            const Rgb got = r.drawn.patch(p.patch);
            // Screen code → linear BT.709 → XYZ → xy.
            auto lin = [](int v) { return std::pow(v / 255.0, 2.4); };
            const double R = lin(got.r), G = lin(got.g), B = lin(got.b);
            const double X = 0.4124 * R + 0.3576 * G + 0.1805 * B;
            const double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
            const double Z = 0.0193 * R + 0.1192 * G + 0.9505 * B;
            const double x = X / (X + Y + Z), y = Y / (X + Y + Z);
            double turn = hueOf(x, y) - hueOf(p.x, p.y);
            if (turn > 180) turn -= 360;
            if (turn < -180) turn += 360;
            std::printf("[ tone ] %s primary %d → %d %d %d, hue turned %.2f°\n", f.name,
                        int(p.patch), got.r, got.g, got.b, turn);
            EXPECT_LE(std::abs(turn), kHueBoundDegrees) << f.name << " primary " << p.patch;
            // Compressed into the gamut, not clipped at its edge: the weakest channel is lifted.
            EXPECT_GT(std::min({got.r, got.g, got.b}), 0) << f.name << " primary " << p.patch;
        }
    }
}

// --- primaries ---------------------------------------------------------------------------------

using Matrix3 = std::array<std::array<double, 3>, 3>;  // [row][column]
// Chromaticities (x, y) of red, green and blue, as each standard publishes them; all with D65.
using Chromaticities = std::array<std::array<double, 2>, 3>;
constexpr Chromaticities kBT709 = {{{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}}};
constexpr Chromaticities kBT2020 = {{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}};
constexpr Chromaticities kDisplayP3 = {{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}};
constexpr Chromaticities kSMPTE170M = {{{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}}};
constexpr Chromaticities kBT470BG = {{{0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}}};

double determinant(const Matrix3& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// RGB → XYZ (SMPTE RP 177): the primaries' XYZ columns scaled so that RGB (1, 1, 1) is D65,
// solved by Cramer's rule.
Matrix3 rgbToXYZ(const Chromaticities& p) {
    Matrix3 m{};
    for (size_t c = 0; c < 3; ++c) {
        m[0][c] = p[c][0] / p[c][1];
        m[1][c] = 1;
        m[2][c] = (1 - p[c][0] - p[c][1]) / p[c][1];
    }
    const double white[3] = {0.3127 / 0.3290, 1, (1 - 0.3127 - 0.3290) / 0.3290};
    const double det = determinant(m);
    double scale[3];
    for (size_t c = 0; c < 3; ++c) {
        Matrix3 replaced = m;
        for (size_t r = 0; r < 3; ++r) replaced[r][c] = white[r];
        scale[c] = determinant(replaced) / det;
    }
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) m[r][c] *= scale[c];
    return m;
}

std::array<double, 3> times(const Matrix3& m, const std::array<double, 3>& v) {
    std::array<double, 3> out{};
    for (size_t r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
    return out;
}

// XYZ → linear BT.709: solved per colour by Cramer's rule as well.
std::array<double, 3> xyzToBT709(const std::array<double, 3>& xyz) {
    const Matrix3 m = rgbToXYZ(kBT709);
    const double det = determinant(m);
    std::array<double, 3> rgb{};
    for (size_t c = 0; c < 3; ++c) {
        Matrix3 replaced = m;
        for (size_t r = 0; r < 3; ++r) replaced[r][c] = xyz[r];
        rgb[c] = determinant(replaced) / det;
    }
    return rgb;
}

double hlgToScene(double e) {
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

// A film's colour patches carry the same signal values whatever primaries it declares; each must
// be drawn as the colour those values mean in the declared primaries: converted through XYZ into
// BT.709, in display light (PQ as it is; HLG through its OOTF on the luminance of the declared
// primaries), rolled off by the EETF on the largest component (1000 nits: no metadata), and
// encoded for the screen. Every patch lies well inside BT.709 for every declared set (each
// channel at least a fifth of the luminance), where nothing is compressed towards grey. Taken
// for BT.2020, a Display P3 or BT.601 patch is off by 7 to 45 codes.
TEST(ToneMapping, ColoursAreConvertedFromTheDeclaredPrimaries) {
    ZV_REQUIRE_GL();
    constexpr double kPeakNits = 1000;
    constexpr double kTolerance = 2;
    using Patch = std::array<double, 3>;
    // The generator's colour sets: nits per channel for PQ, signal levels for HLG.
    const std::vector<Patch> pqPatches = {
        {60, 20, 10}, {25, 45, 30}, {15, 20, 60}, {120, 80, 30}, {26, 26, 26}};
    const std::vector<Patch> hlgPatches = {
        {0.6, 0.4, 0.3}, {0.42, 0.55, 0.45}, {0.3, 0.35, 0.6}, {0.7, 0.6, 0.45}, {0.5, 0.5, 0.5}};
    struct Film {
        const char* file;
        bool hlg;
        Chromaticities primaries;
    } films[] = {
        {"hdr_pq_colours_bt2020.mkv", false, kBT2020},
        {"hdr_pq_colours_p3.mkv", false, kDisplayP3},
        {"hdr_pq_colours_smpte170m.mkv", false, kSMPTE170M},
        {"hdr_pq_colours_bt470bg.mkv", false, kBT470BG},
        {"hdr_hlg_colours_bt2020.mkv", true, kBT2020},
        {"hdr_hlg_colours_p3.mkv", true, kDisplayP3},
        {"hdr_hlg_colours_smpte170m.mkv", true, kSMPTE170M},
    };
    for (const Film& film : films) {
        Rendered r = renderFirstPicture(film.file);
        ASSERT_FALSE(r.drawn.rgba.empty()) << film.file << ": fixture missing or not drawn";
        ASSERT_TRUE(r.report.toneMapping) << film.file;
        EXPECT_FLOAT_EQ(r.report.toneMapping->parameters[1], float(kPeakNits)) << film.file;
        const Matrix3 toXYZ = rgbToXYZ(film.primaries);
        const auto& patches = film.hlg ? hlgPatches : pqPatches;
        for (size_t i = 0; i < patches.size(); ++i) {
            Patch light = patches[i];
            if (film.hlg) {
                for (double& v : light) v = hlgToScene(v);
                const double ys = times(toXYZ, light)[1];
                for (double& v : light) v *= 1000 * std::pow(ys, 0.2);
            }
            const auto xyz = times(toXYZ, light);
            auto rgb = xyzToBT709(xyz);
            const double lowest = std::min({rgb[0], rgb[1], rgb[2]});
            ASSERT_GE(lowest, 0.2 * xyz[1]) << film.file << " patch " << i << " is too saturated";
            const double peak = std::max({rgb[0], rgb[1], rgb[2]});
            for (double& v : rgb) v *= eetf(peak, kPeakNits) / peak;
            const int x = int(i) * kPatchWidth + kPatchWidth / 2;
            const Rgb got = r.drawn.at(x, 20);
            std::printf("[ tone ] %s patch %zu → %d %d %d (reference %.1f %.1f %.1f)\n", film.file,
                        i, got.r, got.g, got.b, screenCode(rgb[0]), screenCode(rgb[1]),
                        screenCode(rgb[2]));
            EXPECT_NEAR(got.r, screenCode(rgb[0]), kTolerance) << film.file << " patch " << i;
            EXPECT_NEAR(got.g, screenCode(rgb[1]), kTolerance) << film.file << " patch " << i;
            EXPECT_NEAR(got.b, screenCode(rgb[2]), kTolerance) << film.file << " patch " << i;
        }
    }
}

// ffmpeg's zscale + tonemap (clip) agrees with us where the roll-off has not begun: black, mid
// grey and a dim colour inside BT.709, within 3 codes of 255 (its float path and ours round
// differently; a wrong transfer, matrix, primaries or encoding is off by tens of codes). One
// known difference: zimg applies HLG's system gamma to each channel, BT.2100 (and we) to the
// luminance, which moves a coloured HLG patch by up to 8 codes (checked by hand: the per-channel
// OOTF gives 145 for the dim patch's red, ours 138); its greys agree exactly.
TEST(ToneMapping, AgreesWithFfmpegBelowTheKnee) {
    ZV_REQUIRE_GL();
    constexpr int kTolerance = 3;
    constexpr int kHlgColourTolerance = 8;
    for (const Fixture& f : kFixtures) {
        Rendered r = renderFixture(f);
        ASSERT_FALSE(r.drawn.rgba.empty()) << f.name;
        const std::string referencePath = test::testMedia(
            std::string(f.file).replace(std::string(f.file).find(".mkv"), 4, ".reference.rgb"));
        std::ifstream in(referencePath, std::ios::binary);
        std::vector<uint8_t> reference(size_t(kPatches * kPatchWidth) * 40 * 3);
        ASSERT_TRUE(
            in.read(reinterpret_cast<char*>(reference.data()), std::streamsize(reference.size())))
            << referencePath;
        for (Patch p : {kBlack, kMidGrey, kDim}) {
            const size_t i =
                (size_t(20) * kPatches * kPatchWidth + size_t(p) * kPatchWidth + kPatchWidth / 2) *
                3;
            const Rgb got = r.drawn.patch(p);
            std::printf("[ tone ] %s patch %d: ours %d %d %d, ffmpeg %d %d %d\n", f.name, int(p),
                        got.r, got.g, got.b, reference[i], reference[i + 1], reference[i + 2]);
            const bool hlgColour = f.greyToNits == hlgGreyToNits && p == kDim;
            const int tolerance = hlgColour ? kHlgColourTolerance : kTolerance;
            EXPECT_NEAR(got.r, reference[i], tolerance) << f.name << " patch " << p;
            EXPECT_NEAR(got.g, reference[i + 1], tolerance) << f.name << " patch " << p;
            EXPECT_NEAR(got.b, reference[i + 2], tolerance) << f.name << " patch " << p;
        }
    }
}

// What the peak is taken from, and what is made of broken tags.
TEST(ToneMapping, SourcePeakFromMetadataWithinBounds) {
    using T = ToneMapping::Transfer;
    struct Case {
        T transfer;
        LightLevels levels;
        double peak;
    } cases[] = {
        {T::pq, {}, 1000},                // nothing declared
        {T::pq, {4000.0, {}}, 4000},      // mastering display
        {T::pq, {{}, 1500.0}, 1500},      // MaxCLL alone
        {T::pq, {4000.0, 1500.0}, 1500},  // the content stays below its display
        {T::pq, {0.0, 0.0}, 1000},        // zeroes mean "unknown"
        {T::pq, {1e9, {}}, 10000},        // beyond PQ
        {T::pq, {100.0, {}}, 1000},       // below reference white: broken
        {T::pq, {std::nan(""), {}}, 1000},
        {T::hlg, {4000.0, 1500.0}, 1000},  // HLG's display is the nominal one
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToneMapping::sourcePeakNits(c.transfer, c.levels), c.peak)
            << c.levels.masteringPeakNits.value_or(-1) << " / "
            << c.levels.contentPeakNits.value_or(-1);
    EXPECT_EQ(ToneMapping::transferOf("SMPTE ST 2084 PQ"), T::pq);
    EXPECT_EQ(ToneMapping::transferOf("ITU-R 2100 HLG"), T::hlg);
    for (const char* sdr : {"ITU-R 709-2", "ITU-R 2020", "linear", "something new"})
        EXPECT_EQ(ToneMapping::transferOf(sdr), T::sdr) << sdr;
    EXPECT_EQ(ToneMapping::transferOf(std::nullopt), T::sdr);
}

// Pictures that are not PQ or HLG take exactly the plain path: the plain pipeline, no
// tone-mapping block, and the same bytes whatever their (non-HDR) transfer tag says. The same
// picture tagged PQ is drawn differently, so the comparison can see a change.
TEST(ToneMapping, SdrPicturesKeepThePlainPath) {
    ZV_REQUIRE_GL();
    struct Layout {
        uint32_t format;
        const char* fragment;
    } layouts[] = {{platform::kPixelFormat420YpCbCr10BiPlanarVideoRange, "displayNV12Texture"},
                   {platform::kPixelFormat420YpCbCr10Planar, "displayYUVTexture"},
                   {platform::kPixelFormat420YpCbCr8Planar, "displayYUVTexture"}};
    MetalRender render;
    for (const Layout& layout : layouts) {
        auto image = platform::ImageBuffer::make(layout.format, 64, 32);
        ASSERT_TRUE(image);
        // A ramp in every plane (deep formats keep samples in the low bits of 16-bit words).
        const bool deep = image->bitDepth() > 8;
        for (int p = 0; p < image->storedPlaneCount(); ++p) {
            auto& plane = image->plane(p);
            for (int y = 0; y < plane.height; ++y)
                for (int x = 0; x < plane.width * plane.bytesPerPixel; x += deep ? 2 : 1) {
                    const int v = 64 + (x * 7 + y * 13 + p * 101) % 800;
                    uint8_t* at = plane.data + y * plane.bytesPerRow + x;
                    if (deep) {
                        const uint16_t word = uint16_t(
                            layout.format == platform::kPixelFormat420YpCbCr10BiPlanarVideoRange
                                ? v << 6
                                : v);
                        std::memcpy(at, &word, 2);
                    } else {
                        *at = uint8_t(v / 4);
                    }
                }
        }
        image->attachments().yCbCrMatrix = "ITU-R 2020";
        image->attachments().colorPrimaries = "ITU-R 2020";
        image->attachments().fullRangeVideo = false;
        image->attachments().masteringPeakNits = 4000.0;
        PlatformPixelBuffer picture(image);
        std::vector<uint8_t> first;
        for (std::optional<std::string> transfer :
             {std::optional<std::string>{}, std::optional<std::string>{"ITU-R 2020"},
              std::optional<std::string>{"ITU-R 709-2"},
              std::optional<std::string>{"something new"}}) {
            image->attachments().transferFunction = transfer;
            Drawn drawn = drawPicture(render, picture);
            ASSERT_FALSE(drawn.rgba.empty());
            EXPECT_EQ(render.lastDraw().pipeline->fragmentFunction, layout.fragment);
            EXPECT_FALSE(render.lastDraw().toneMapping);
            if (first.empty())
                first = drawn.rgba;
            else
                EXPECT_EQ(drawn.rgba, first)
                    << platform::fourCCString(layout.format) << " " << transfer.value_or("none");
        }
        image->attachments().transferFunction = "SMPTE ST 2084 PQ";
        Drawn hdr = drawPicture(render, picture);
        EXPECT_TRUE(render.lastDraw().toneMapping);
        EXPECT_NE(render.lastDraw().pipeline->fragmentFunction, layout.fragment);
        EXPECT_NE(hdr.rgba, first) << platform::fourCCString(layout.format);
    }
}

// --- the curves from their lookup table, against the curves themselves ------------------------

// Outside BT.709 a colour moves towards the grey of its luminance, keeping its hue: saturation
// (Y - min) / Y above 0.8 is compressed so that 2.3 lands on the gamut's edge (our own curve).
std::array<double, 3> compressGamut(std::array<double, 3> rgb) {
    const double threshold = 0.8, limit = 2.3;
    const double scale = (limit - threshold) * (1 - threshold) / (limit - 1);
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    if (y <= 0) return {0, 0, 0};
    const double s = (y - std::min({rgb[0], rgb[1], rgb[2]})) / y;
    if (s <= threshold) return rgb;
    const double over = (s - threshold) / scale;
    const double compressed = threshold + scale * over / (1 + over);
    for (double& v : rgb) v = std::max(y + (v - y) * (compressed / s), 0.0);
    return rgb;
}

// The whole chain for one BT.2020 limited-range 10-bit pixel, in double precision: Y'CbCr →
// R'G'B', the transfer to light (PQ: nits; HLG: scene light, then BT.2100's OOTF of a 1000-nit
// display on the BT.709 luminance), BT.2020 → BT.709, the gamut compression, the EETF from the
// source peak applied to the largest component, and the screen's BT.1886 encoding: 8-bit codes.
std::array<double, 3> curveCodes(int y, int cb, int cr, bool hlg, double sourcePeak) {
    const double kr = 0.2627, kb = 0.0593, kg = 1 - kr - kb;
    const double luma = (y - 64) / 876.0, pb = (cb - 512) / 896.0, pr = (cr - 512) / 896.0;
    const double r = luma + 2 * (1 - kr) * pr, b = luma + 2 * (1 - kb) * pb;
    const double g = (luma - kr * r - kb * b) / kg;
    std::array<double, 3> light{};
    const double signal[3] = {r, g, b};
    for (size_t c = 0; c < 3; ++c)
        light[c] = hlg ? hlgToScene(std::clamp(signal[c], 0.0, 1.0)) : pqToNits(signal[c]);
    auto rgb = xyzToBT709(times(rgbToXYZ(kBT2020), light));
    if (hlg) {
        const double ys = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        for (double& v : rgb) v *= 1000 * std::pow(std::max(ys, 1e-6), 0.2);
    }
    rgb = compressGamut(rgb);
    const double peak = std::max({rgb[0], rgb[1], rgb[2]});
    for (double& v : rgb) v = peak > 0 ? v * eetf(peak, sourcePeak) / peak : 0;
    for (double& v : rgb) v = screenCode(v);
    return rgb;
}

// A decoded picture copied into a hardware decoder's layout (P010: Y, then Cb Cr pairs, codes in
// the high bits), with the same colour tags: drawn by the bi-planar tone-mapped function.
std::shared_ptr<platform::ImageBuffer> asP010(const AVFrame& frame,
                                              const platform::ImageAttachments& tags) {
    auto image = platform::ImageBuffer::make(platform::kPixelFormat420YpCbCr10BiPlanarVideoRange,
                                             frame.width, frame.height);
    if (!image) return nullptr;
    auto code = [&](int plane, int x, int y) {
        uint16_t v = 0;
        std::memcpy(&v, frame.data[plane] + y * frame.linesize[plane] + x * 2, 2);
        return uint16_t(v << 6);
    };
    auto& luma = image->plane(0);
    for (int y = 0; y < luma.height; ++y)
        for (int x = 0; x < luma.width; ++x) {
            const uint16_t v = code(0, x, y);
            std::memcpy(luma.data + y * luma.bytesPerRow + x * 2, &v, 2);
        }
    auto& chroma = image->plane(1);
    for (int y = 0; y < chroma.height; ++y)
        for (int x = 0; x < chroma.width; ++x) {
            const uint16_t pair[2] = {code(1, x, y), code(2, x, y)};
            std::memcpy(chroma.data + y * chroma.bytesPerRow + x * 4, pair, 4);
        }
    image->attachments() = tags;
    return image;
}

// Every patch of the HDR mosaics (greys from black up, then all kinds of Y'CbCr mixtures: dark,
// bright, saturated, outside every gamut) is drawn within one code of the curves worked out
// above, in both Y'CbCr layouts the renderer tone-maps. The centre of each 8-pixel patch is
// read, where its chroma is not mixed with a neighbour's.
TEST(ToneMapping, MosaicsAreDrawnWithinOneCodeOfTheCurves) {
    ZV_REQUIRE_GL();
    constexpr int kPatch = 8;
    struct Mosaic {
        const char* file;
        bool hlg;
        double sourcePeak;  // PQ: MaxCLL 1500 below its 2000-nit display; HLG: nominal
    } mosaics[] = {{"hdr_pq_mosaic.mkv", false, 1500}, {"hdr_hlg_mosaic.mkv", true, 1000}};
    MetalRender render;
    for (const Mosaic& m : mosaics) {
        test::FramePtr frame = test::firstVideoFrame(test::testMedia(m.file));
        ASSERT_TRUE(frame) << m.file;
        ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P10LE) << m.file;
        VideoSwresample converter;
        ConvertResult result = converter.convertFrame(frame.get(), Timebase{1, 25});
        auto* video = dynamic_cast<VideoVTBFrame*>(result.frame.get());
        ASSERT_TRUE(video && video->corePixelBuffer()) << m.file;
        const auto& planar = *video->corePixelBuffer();
        const auto* platformPicture = dynamic_cast<const PlatformPixelBuffer*>(&planar);
        ASSERT_TRUE(platformPicture) << m.file;
        PlatformPixelBuffer biPlanar(asP010(*frame, platformPicture->imageBuffer()->attachments()));
        const BufferProtocol* layouts[] = {&planar, &biPlanar};
        for (const BufferProtocol* picture : layouts) {
            Drawn drawn = drawPicture(render, *picture);
            ASSERT_FALSE(drawn.rgba.empty()) << m.file;
            ASSERT_TRUE(render.lastDraw().toneMapping) << m.file;
            const std::string layout = render.lastDraw().pipeline->fragmentFunction;
            double worst = 0;
            int worstCode = 0;
            for (int py = 0; py + kPatch <= frame->height; py += kPatch)
                for (int px = 0; px + kPatch <= frame->width; px += kPatch) {
                    const int x = px + kPatch / 2, y = py + kPatch / 2;
                    auto code = [&](int plane, int cx, int cy) {
                        uint16_t v = 0;
                        std::memcpy(&v, frame->data[plane] + cy * frame->linesize[plane] + cx * 2,
                                    2);
                        return int(v);
                    };
                    const int yc = code(0, x, y), cb = code(1, x / 2, y / 2),
                              cr = code(2, x / 2, y / 2);
                    const auto expected = curveCodes(yc, cb, cr, m.hlg, m.sourcePeak);
                    const Rgb got = drawn.at(x, y);
                    const int channels[3] = {got.r, got.g, got.b};
                    for (int c = 0; c < 3; ++c) {
                        const double off = std::abs(channels[c] - expected[size_t(c)]);
                        worst = std::max(worst, off);
                        const int codeOff =
                            std::abs(channels[c] - int(std::lround(expected[size_t(c)])));
                        worstCode = std::max(worstCode, codeOff);
                        EXPECT_LE(codeOff, 1)
                            << m.file << " " << layout << " patch at " << px << "," << py
                            << " (Y'CbCr " << yc << " " << cb << " " << cr << ") channel " << c
                            << ": drawn " << channels[c] << ", curves " << expected[size_t(c)];
                    }
                }
            std::printf("[ tone ] %s %s: worst %.2f codes from the curves (%d rounded)\n", m.file,
                        layout.c_str(), worst, worstCode);
        }
        converter.releaseConverter();
    }
}

}  // namespace
}  // namespace zv

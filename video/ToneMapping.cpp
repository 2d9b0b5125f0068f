#include "video/ToneMapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv {

namespace {

// Attachment names, as the converter writes them.
constexpr const char* kPQ = "SMPTE ST 2084 PQ";
constexpr const char* kHLG = "ITU-R 2100 HLG";
constexpr const char* kBT709 = "ITU-R 709-2";
constexpr const char* kP3D65 = "P3 D65";
constexpr const char* kSMPTEC = "SMPTE-C";    // BT.601's 525 lines (SMPTE 170M, 240M)
constexpr const char* kEBU3213 = "EBU 3213";  // BT.601's 625 lines (BT.470 BG)

using Matrix3 = std::array<std::array<double, 3>, 3>;  // [row][column]

// RGB → XYZ of a set of primaries with the D65 white point (chromaticities x, y).
Matrix3 rgbToXYZ(const double (&xy)[3][2]) {
    constexpr double kWhite[2] = {0.3127, 0.3290};
    Matrix3 m{};
    for (int c = 0; c < 3; ++c) {
        // Each column is a primary's XYZ at luminance 1: X = x / y and Z = (1 - x - y) / y. BT.709
        // red gives X = 0.640 / 0.330 = 1.94.
        m[0][size_t(c)] = xy[c][0] / xy[c][1];
        m[1][size_t(c)] = 1;
        m[2][size_t(c)] = (1 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    const double white[3] = {kWhite[0] / kWhite[1], 1, (1 - kWhite[0] - kWhite[1]) / kWhite[1]};
    // Scale each primary so that RGB (1, 1, 1) is the white point: solve m * s = white.
    Matrix3 a = m;
    double b[3] = {white[0], white[1], white[2]};
    // Gaussian elimination without row swaps, so each pivot must be non-zero. That holds for the
    // two sets used below; check it before adding another.
    for (size_t i = 0; i < 3; ++i) {
        for (size_t r = i + 1; r < 3; ++r) {
            const double f = a[r][i] / a[i][i];
            for (size_t c = i; c < 3; ++c) a[r][c] -= f * a[i][c];
            b[r] -= f * b[i];
        }
    }
    double s[3];
    // Back substitution: the last row has one unknown left, and each row above uses those already
    // solved.
    for (int i = 2; i >= 0; --i) {
        double v = b[i];
        for (int c = i + 1; c < 3; ++c) v -= a[size_t(i)][size_t(c)] * s[c];
        s[i] = v / a[size_t(i)][size_t(i)];
    }
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) m[r][c] *= s[c];
    return m;
}

Matrix3 inverse(const Matrix3& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            // The cyclic indices give each cofactor its sign without a separate factor, and
            // swapping i and j transposes the result. A singular matrix would divide by zero.
            const size_t i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    return r;
}

std::array<float, 12> columnsOf(const Matrix3& m) {
    std::array<float, 12> out{};
    // Each column takes four floats, as std140 pads a mat3; the fourth stays 0. m[0][1] therefore
    // lands in out[4].
    for (size_t c = 0; c < 3; ++c)
        for (size_t r = 0; r < 3; ++r) out[c * 4 + r] = float(m[r][c]);
    return out;
}

// Chromaticities (x, y) of red, green and blue of the primaries our attachments name, all with
// the D65 white point.
using Primaries = double[3][2];
constexpr Primaries kBT709Primaries = {{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}};
constexpr Primaries kBT2020Primaries = {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
constexpr Primaries kP3D65Primaries = {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}};
constexpr Primaries kSMPTECPrimaries = {{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}};
constexpr Primaries kEBU3213Primaries = {{0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}};

// Linear RGB of `from` → linear BT.709, by columns.
std::array<float, 12> toBT709From(const Primaries& from) {
    const Matrix3 to = inverse(rgbToXYZ(kBT709Primaries));
    const Matrix3 source = rgbToXYZ(from);
    Matrix3 m{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c)
            for (size_t k = 0; k < 3; ++k) m[r][c] += to[r][k] * source[k][c];
    return columnsOf(m);
}

constexpr double kPQ_m1 = 0.1593017578125;
constexpr double kPQ_m2 = 78.84375;
// c1 equals c3 - c2 + 1 (18.6875 - 18.8515625 + 1), which makes the signal exactly 1 at 10000
// nits.
constexpr double kPQ_c1 = 0.8359375;
constexpr double kPQ_c2 = 18.8515625;
constexpr double kPQ_c3 = 18.6875;

constexpr std::array<float, 12> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// A declared peak is usable between reference white and PQ's ceiling.
std::optional<double> usablePeak(std::optional<double> nits) {
    // The negated comparison also turns away NaN, which a plain "less than" would let through.
    if (!nits || !(*nits >= ToneMapping::kReferenceWhiteNits)) return std::nullopt;
    return std::min(*nits, ToneMapping::kMaximumPeakNits);
}

// The BT.2390 EETF in PQ space, black at 0, from the block's constants: the identity below the
// knee, a Hermite spline from the knee to the source peak, which lands on the target peak
// (reference white); a source no brighter than the target only clips.
double eetf(double nits, const ToneMapping::Uniforms& u) {
    const double knee = u.parameters[3], referenceWhite = u.parameters[2];
    const double sourcePQ = u.eetf[0], maxLum = u.eetf[1], ks = u.eetf[2];
    if (nits <= knee) return nits;
    if (maxLum >= 1) return std::min(nits, referenceWhite);
    double e = std::min(ToneMapping::nitsToPQ(nits) / sourcePQ, 1.0);
    const double t = (e - ks) / (1 - ks);
    const double t2 = t * t, t3 = t2 * t;
    e = (2 * t3 - 3 * t2 + 1) * ks + (t3 - 2 * t2 + t) * (1 - ks) + (-2 * t3 + 3 * t2) * maxLum;
    return ToneMapping::pqToNits(e * sourcePQ);
}

// HLG signal → scene light (the inverse OETF).
double hlgToScene(double e) {
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    e = std::clamp(e, 0.0, 1.0);
    return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
}

// HLG's nominal display peak, which its OOTF (system gamma 1.2) is made for.
constexpr double kHLGDisplayNits = 1000;
constexpr double kHLGGammaLess1 = 0.2;

}  // namespace

double ToneMapping::nitsToPQ(double nits) {
    // PQ is absolute, so nits are taken as a share of 10000: 203 nits gives a signal of about
    // 0.58, and 1000 nits about 0.75.
    const double y = std::pow(std::clamp(nits / 10000, 0.0, 1.0), kPQ_m1);
    return std::pow((kPQ_c1 + kPQ_c2 * y) / (1 + kPQ_c3 * y), kPQ_m2);
}

double ToneMapping::pqToNits(double signal) {
    const double p = std::pow(std::clamp(signal, 0.0, 1.0), 1 / kPQ_m2);
    // Near black p can fall below c1, and a negative base would make pow return NaN; the max turns
    // that into 0 nits. The divisor stays positive because p is at most 1.
    return 10000 * std::pow(std::max(p - kPQ_c1, 0.0) / (kPQ_c2 - kPQ_c3 * p), 1 / kPQ_m1);
}

ToneMapping::Transfer ToneMapping::transferOf(const std::optional<std::string>& transferFunction) {
    if (transferFunction == kPQ) return Transfer::pq;
    if (transferFunction == kHLG) return Transfer::hlg;
    return Transfer::sdr;
}

double ToneMapping::sourcePeakNits(Transfer transfer, const LightLevels& levels) {
    if (transfer != Transfer::pq) return kDefaultPeakNits;
    const auto mastering = usablePeak(levels.masteringPeakNits);
    const auto content = usablePeak(levels.contentPeakNits);
    // A 4000-nit mastering display with content that peaks at 600 gives 600, so range the film
    // never uses is not compressed.
    if (mastering && content) return std::min(*mastering, *content);
    if (mastering) return *mastering;
    if (content) return *content;
    return kDefaultPeakNits;
}

std::array<float, 12> ToneMapping::toBT709(const std::optional<std::string>& colorPrimaries) {
    static const std::array<float, 12> bt2020 = toBT709From(kBT2020Primaries);
    static const std::array<float, 12> p3 = toBT709From(kP3D65Primaries);
    static const std::array<float, 12> smpteC = toBT709From(kSMPTECPrimaries);
    static const std::array<float, 12> ebu = toBT709From(kEBU3213Primaries);
    if (colorPrimaries == kBT709) return kIdentity;
    if (colorPrimaries == kP3D65) return p3;
    if (colorPrimaries == kSMPTEC) return smpteC;
    if (colorPrimaries == kEBU3213) return ebu;
    return bt2020;
}

void ToneMapping::yCbCrConversion(const std::optional<std::string>& matrix, bool fullRange,
                                  int bitDepth, double sampleScale, Uniforms& uniforms) {
    double kr = 0.299, kb = 0.114;  // BT.601
    if (matrix == kBT709) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (matrix == "ITU-R 2020") {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1 - kr - kb;
    const double maxCode = double((1 << bitDepth) - 1);
    // bitDepth must be at least 8 or the shift is negative; forPicture() clamps it. At 10 bits the
    // step is 4, so limited-range luma has black at 64 and a span of 876, and chroma has its zero
    // at 512 and a span of 896.
    const double step = double(1 << (bitDepth - 8));  // one 8-bit code in this depth's codes
    // Codes → normalised Y' and Cb/Cr: (code - black) / span.
    const double lumaBlack = fullRange ? 0 : 16 * step;
    const double lumaSpan = fullRange ? maxCode : 219 * step;
    const double chromaZero = 128 * step;
    const double chromaSpan = fullRange ? maxCode : 224 * step;
    // A texture returns sampleScale * code: fold 1 / (sampleScale * span) into the matrix.
    const double y = 1 / (sampleScale * lumaSpan);
    const double c = 1 / (sampleScale * chromaSpan);
    // By columns: Y' adds equally to R, G and B, Cb reaches only G and B, and Cr only R and G. The
    // zeros are the missing terms and the padding.
    uniforms.yCbCrToRGB = {float(y),
                           float(y),
                           float(y),
                           0,
                           0,
                           float(-2 * kb * (1 - kb) / kg * c),
                           float(2 * (1 - kb) * c),
                           0,
                           float(2 * (1 - kr) * c),
                           float(-2 * kr * (1 - kr) / kg * c),
                           0,
                           0};
    // The offset is added before the matrix, so it is in texture units rather than codes. For P010
    // black it is -64 * 64 / 65535, about -0.0625.
    uniforms.offset = {float(-lumaBlack * sampleScale), float(-chromaZero * sampleScale),
                       float(-chromaZero * sampleScale), 0};
}

uint64_t ToneMapping::curveKey(const Uniforms& uniforms) {
    uint32_t transfer = 0, peak = 0;
    std::memcpy(&transfer, &uniforms.parameters[0], sizeof transfer);
    std::memcpy(&peak, &uniforms.parameters[1], sizeof peak);
    return uint64_t(transfer) << 32 | peak;
}

std::vector<float> ToneMapping::curveTable(const Uniforms& uniforms) {
    const bool pq = transferOf(uniforms) == Transfer::pq;
    const double peak = uniforms.parameters[1];
    const double referenceWhite = uniforms.parameters[2];
    std::vector<float> table(size_t(kCurveEntries) * kCurveCount);
    auto at = [&](Curve curve, int i) -> float& {
        return table[size_t(curve) * kCurveEntries + size_t(i)];
    };
    for (int i = 0; i < kCurveEntries; ++i) {
        const double x = double(i) / (kCurveEntries - 1);
        at(kLightCurve, i) = float(pq ? pqToNits(x) : hlgToScene(x));
        at(kOOTFCurve, i) = float(pq ? 1.0 : kHLGDisplayNits * std::pow(x * x, kHLGGammaLess1));
        const double light = x * peak;
        at(kScaleCurve, i) =
            float(light > 0 ? eetf(light, uniforms) / light / referenceWhite : 1 / referenceWhite);
    }
    return table;
}

std::optional<ToneMapping::Uniforms> ToneMapping::forPicture(const BufferProtocol& picture) {
    if (picture.planeCount() < 2) return std::nullopt;
    const auto colors = picture.attachmentsDic();
    if (!colors) return std::nullopt;
    const Transfer transfer = transferOf(colors->transferFunction);
    if (transfer == Transfer::sdr) return std::nullopt;
    Uniforms uniforms;
    const int depth = std::clamp(picture.bitDepth(), 8, 16);
    // 8-bit planes read code / 255; deeper 3-plane pictures keep codes in the low bits of 16-bit
    // words, 2-plane ones (P010) in the high bits.
    const double sampleScale = depth == 8                  ? 1.0 / 255
                               : picture.planeCount() == 3 ? 1.0 / 65535
                                                           : double(1 << (16 - depth)) / 65535;
    yCbCrConversion(colors->yCbCrMatrix, picture.isFullRangeVideo(), depth, sampleScale, uniforms);
    uniforms.toDisplayPrimaries = toBT709(colors->colorPrimaries);
    const double peak = sourcePeakNits(transfer, picture.lightLevels());
    const double sourcePQ = nitsToPQ(peak);
    // For a 1000-nit source, maxLum is about 0.58 / 0.75 = 0.77 and ks about 0.66, which puts the
    // knee a little under 90 nits. Light above it is compressed towards 203.
    const double maxLum = nitsToPQ(kReferenceWhiteNits) / sourcePQ;
    const double ks = 1.5 * maxLum - 0.5;
    // Below the knee the EETF is the identity; a source no brighter than the target only clips.
    const double knee = maxLum >= 1 ? kReferenceWhiteNits : pqToNits(ks * sourcePQ);
    uniforms.parameters = {transfer == Transfer::pq ? 1.0f : 2.0f, float(peak),
                           float(kReferenceWhiteNits), float(knee)};
    uniforms.eetf = {float(sourcePQ), float(maxLum), float(ks), 0};
    return uniforms;
}

}  // namespace zv

#pragma once
// How an HDR picture (PQ or HLG) is drawn on an ordinary screen: which transfer it declares, the
// peak light its grade may reach, the uniform block the tone-mapped shaders read, and the curves
// they sample from small lookup tables instead of working them out for every pixel. Pictures
// with any other transfer, or none, are SDR and take the renderer's plain path.
//
// Threads: plain functions and constants; callable from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/BufferProtocol.h"
#include "platform/gpu/ShaderLibrary.h"

namespace zv {

class ToneMapping {
  public:
    enum class Transfer { sdr, pq, hlg };

    // HDR reference white (BT.2408): what an SDR screen's white stands for.
    static constexpr double kReferenceWhiteNits = 203;
    // The peak assumed without usable metadata, and HLG's nominal display peak.
    static constexpr double kDefaultPeakNits = 1000;
    // PQ ends at 10000 nits; a larger declared peak is a broken tag.
    static constexpr double kMaximumPeakNits = 10000;

    // std140 layout of the shaders' ToneMapping block. The Y'CbCr conversion is its own here,
    // exact for the picture's bit depth and sample packing: PQ spends one 10-bit code on about
    // 1% of light, so the 8-bit offsets of the plain path (128/255 for neutral chroma where 10
    // bits have 512/1023) would tint greys by several codes.
    struct Uniforms {
        std::array<float, 12> yCbCrToRGB{};          // mat3 by columns (Y', Cb, Cr)
        std::array<float, 4> offset{};               // added to the samples before the matrix
        std::array<float, 12> toDisplayPrimaries{};  // mat3: linear source RGB → linear BT.709
        // transfer (1 PQ, 2 HLG), source peak, reference white, the roll-off's knee (all nits)
        std::array<float, 4> parameters{};
        // The EETF's constants in PQ: the source peak, the target peak relative to it (maxLum)
        // and the knee relative to it (KS); worked out once here rather than for every pixel.
        std::array<float, 4> eetf{};
    };
    static_assert(sizeof(Uniforms) == 144);

    // SMPTE ST 2084: nits ↔ PQ signal (0-1).
    static double nitsToPQ(double nits);
    static double pqToNits(double signal);

    // PQ and HLG by their attachment names; everything else (and no tag) is SDR.
    static Transfer transferOf(const std::optional<std::string>& transferFunction);
    // The peak the EETF rolls off from. PQ: the lower of the mastering display's peak and the
    // content's MaxCLL, each used only between reference white and 10000 nits (0 nits or a peak
    // below reference white is a broken tag and ignored; above 10000 is clamped), else 1000. HLG:
    // always the 1000-nit display its OOTF is made for.
    static double sourcePeakNits(Transfer transfer, const LightLevels& levels);
    // Linear RGB of the primaries named by the attachment → linear BT.709, by columns: the
    // identity for BT.709, the conversion from BT.2020, Display P3 ("P3 D65") and BT.601's two
    // sets ("SMPTE-C", "EBU 3213") for those; BT.2020 for none or any other name (HDR streams
    // are graded in BT.2020, and one that says nothing is taken to be).
    static std::array<float, 12> toBT709(const std::optional<std::string>& colorPrimaries);
    // Y'CbCr → R'G'B' for samples as the textures read them: `matrix` names the standard (BT.709,
    // BT.2020, else BT.601), `sampleScale` is what a texture returns for code 1 (1/255 for 8-bit
    // planes, 1/65535 for deep samples in the low bits, 64/65535 for P010's high bits).
    static void yCbCrConversion(const std::optional<std::string>& matrix, bool fullRange,
                                int bitDepth, double sampleScale, Uniforms& uniforms);
    // The block for a picture, or nothing when it is SDR or has no Y'CbCr planes to convert.
    static std::optional<Uniforms> forPicture(const BufferProtocol& picture);

    // The transfer a block was made for.
    static Transfer transferOf(const Uniforms& uniforms) {
        return uniforms.parameters[0] < 1.5f ? Transfer::pq : Transfer::hlg;
    }

    // The curves of a block as lookup tables: kCurveCount tables of kCurveEntries floats (a 1-D
    // texture of one channel each, in this order), each sampled with linear filtering at
    // x * (n - 1) / n + 0.5 / n for x in 0-1 (the edges clamp):
    //   kLightCurve: signal → light: PQ's EOTF in nits, or HLG's inverse OETF (scene light, 0-1);
    //   kOOTFCurve: HLG's OOTF gain at sqrt(Ys), Ys the scene luminance in BT.709
    //     (1000 * Ys^0.2); 1 for PQ, whose functions do not read it;
    //   kScaleCurve: the tone scale at peak = x * source peak: EETF(peak) / peak / reference white
    //     (the largest component's light → the screen's 0-1), 1 / reference white at 0; above the
    //     source peak the shader takes 1 / peak, which is what the EETF gives there.
    // The OOTF's square-root axis spends the entries where it bends most (near black); 4096
    // entries keep every output within a tenth of a 10-bit code of the curves themselves. One
    // channel a texel: a software rasteriser fetches every channel of a texel it reads.
    static constexpr int kCurveEntries = platform::ShaderLibrary::kToneCurveEntries;
    enum Curve { kLightCurve, kOOTFCurve, kScaleCurve, kCurveCount };
    static std::vector<float> curveTable(const Uniforms& uniforms);
    // What the table depends on (transfer and source peak), as one key.
    static uint64_t curveKey(const Uniforms& uniforms);
};

}  // namespace zv

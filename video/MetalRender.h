#pragma once
// Draws one decoded picture into a drawable: plane textures through MetalTextureCache, the
// display model's pipeline for the picture's plane layout and bit depth, the colour matrix and
// offset of its colour standard and range, one render pass, and a wait for completion (so at
// most one frame is in flight and recycled textures are never overwritten while read). HDR
// pictures (PQ, HLG) get the tone-mapping variant of their pipeline and its block (ToneMapping).
//
// Threads: the main thread, or the direct window's presenter thread while the main thread waits
// for it (a picture drawn straight into that window), never both at once; with the view's or
// the direct window's context current.
#include <array>
#include <optional>
#include <string>

#include "engine/model/BufferProtocol.h"
#include "engine/model/OrvOptions.h"
#include "platform/gpu/Drawable.h"
#include "platform/gpu/RenderPipeline.h"
#include "video/DisplayModel.h"
#include "video/MetalTextureCache.h"
#include "video/ToneMapping.h"

namespace zv {

// A 3x3 matrix as three columns of four floats (the fourth is padding): std140's mat3.
using ColorMatrix = std::array<float, 12>;
// Three floats padded to 16 bytes.
using ColorOffset = std::array<float, 4>;

class MetalRender {
  public:
    // Y'CbCr → R'G'B' by columns (Y', Cb, Cr), full range from Kr/Kb of each standard; the
    // video-range forms scale luma by 255/219 and chroma by 255/224.
    static const ColorMatrix colorConversion601VideoRangeMatrix;
    static const ColorMatrix colorConversion601FullRangeMatrix;
    static const ColorMatrix colorConversion709VideoRangeMatrix;
    static const ColorMatrix colorConversion709FullRangeMatrix;
    static const ColorMatrix colorConversion2020VideoRangeMatrix;
    static const ColorMatrix colorConversion2020FullRangeMatrix;
    static const ColorOffset colorOffsetVideoRangeMatrix;
    static const ColorOffset colorOffsetFullRangeMatrix;

    // "ITU-R 709-2" → BT.709, "ITU-R 2020" → BT.2020, anything else or none → BT.601.
    static const ColorMatrix& colorMatrix(const std::optional<std::string>& yCbCrMatrix,
                                          bool fullRange);
    static const ColorOffset& colorOffset(bool fullRange);
    // 3-plane pictures of more than 8 bits keep each sample in the low bits of a 16-bit word, so
    // their textures read v / 65535 where the matrix wants v / (2^bits - 1). The conversion
    // M * (s * v + o) is then drawn as (s * M) * (v + o / s), s = 65535 / (2^bits - 1): these give
    // the scaled matrix and offset (made once per table and depth, kept for the process).
    static const ColorMatrix& lowBitsMatrix(const ColorMatrix& matrix, int bitDepth);
    static const ColorOffset& lowBitsOffset(const ColorOffset& offset, int bitDepth);
    // plane → the flat model, vr → one sphere view, vrBox → two sphere views.
    static const DisplayModel& displayModel(DisplayEnum display);

    MetalRender() = default;
    MetalRender(const MetalRender&) = delete;
    MetalRender& operator=(const MetalRender&) = delete;

    MetalTextureCache& textureCache() { return textureCache_; }

    // Clears the drawable to transparent black and waits for it.
    void clear(const platform::Drawable& drawable);
    // Draws the picture for the display mode; false (nothing drawn, nothing presented) without
    // textures, device or pipeline.
    bool draw(const BufferProtocol& pixelBuffer, DisplayEnum display,
              const platform::Drawable& drawable, const SphereView& view = {});

    // What the last successful draw used, for tests and diagnostics.
    struct DrawReport {
        const platform::RenderPipelineDescriptor* pipeline = nullptr;
        int textureCount = 0;
        const ColorMatrix* matrix = nullptr;  // null when no conversion was bound
        const ColorOffset* offset = nullptr;
        int drawCalls = 0;
        std::optional<ToneMapping::Uniforms> toneMapping;  // set when an HDR picture was mapped
    };
    const DrawReport& lastDraw() const { return lastDraw_; }

  private:
    MetalTextureCache textureCache_;
    platform::RenderPassDescriptor renderPassDescriptor_;
    DrawReport lastDraw_;
};

}  // namespace zv

#pragma once
// What the renderer asks of a display model: the pipeline for a picture's plane layout and bit
// depth, and the draw calls of one frame. The geometry itself is plain data, built without GL;
// its GPU copies and the pipelines live per GL share group in the device.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/RenderEncoder.h"
#include "platform/gpu/RenderPipeline.h"
#include "video/SphereView.h"
#include "video/ToneMapping.h"

namespace zv {

class DisplayModel {
  public:
    virtual ~DisplayModel() = default;

    // The pipeline description for planeCount/bitDepth: 2 planes → nv12 (p010LE above 8 bits),
    // 3 planes → yuv (yuvp010LE above 8 bits), anything else → bgra. An HDR picture that is
    // tone-mapped (`transfer` PQ or HLG) gets the tone-mapping variant of its Y'CbCr layout for
    // its transfer, same output format.
    const platform::RenderPipelineDescriptor& pipelineDescriptor(
        int planeCount, int bitDepth,
        ToneMapping::Transfer transfer = ToneMapping::Transfer::sdr) const;
    // The pipeline made with the encoder's device; null (frame skipped) if it does not build.
    std::shared_ptr<platform::RenderPipeline> pipeline(
        platform::GPUDevice& device, int planeCount, int bitDepth,
        ToneMapping::Transfer transfer = ToneMapping::Transfer::sdr) const;

    // Encodes this model's geometry and draw calls into an open pass; the sphere models look the
    // way `view` says (the plane ignores it).
    virtual void draw(platform::RenderEncoder& encoder, const SphereView& view) const = 0;

    // --- geometry ---
    const std::vector<float>& positions() const { return positions_; }  // x, y, z, w each
    const std::vector<float>& texCoords() const { return texCoords_; }  // u, v each
    const std::vector<uint16_t>& indices() const { return indices_; }
    int indexCount() const { return int(indices_.size()); }
    platform::PrimitiveType primitiveType() const { return primitiveType_; }

  protected:
    explicit DisplayModel(bool sphere);
    // Binds the position and texture-coordinate buffers; false when they cannot be made.
    bool encodeGeometry(platform::RenderEncoder& encoder) const;
    void drawIndexed(platform::RenderEncoder& encoder) const;

    platform::RenderPipelineDescriptor yuv;
    platform::RenderPipelineDescriptor yuvp010LE;
    platform::RenderPipelineDescriptor nv12;
    platform::RenderPipelineDescriptor p010LE;
    platform::RenderPipelineDescriptor bgra;
    // HDR to SDR, by transfer ([0] PQ, [1] HLG) and bit depth ([0] 8-bit output, [1] 10-bit).
    platform::RenderPipelineDescriptor nv12ToneMapped[2][2];
    platform::RenderPipelineDescriptor yuvToneMapped[2][2];
    std::vector<float> positions_;
    std::vector<float> texCoords_;
    std::vector<uint16_t> indices_;
    platform::PrimitiveType primitiveType_ = platform::PrimitiveType::triangleStrip;
};

}  // namespace zv

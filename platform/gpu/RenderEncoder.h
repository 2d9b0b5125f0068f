#pragma once
// One render pass into a drawable: binds its framebuffer, clears or keeps it, and records the
// state a draw needs (pipeline, sampler, textures, uniform and vertex buffers, viewport). GL runs
// the commands as they come; endEncoding() puts the state back the way the widget stack expects.
//
// Threads: the main thread, or the direct window's presenter thread while the main thread waits
// for it (a picture drawn straight into that window), never both at once; with a context current.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gpu/DeviceBuffer.h"
#include "platform/gpu/Drawable.h"
#include "platform/gpu/RenderPipeline.h"
#include "platform/gpu/Texture.h"

namespace zv::platform {

class GPUDevice;

enum class PrimitiveType { triangle, triangleStrip };
enum class Winding { clockwise, counterClockwise };

class RenderEncoder {
  public:
    // Begins the pass; isValid() is false without a device, context or drawable.
    RenderEncoder(GPUDevice* device, const RenderPassDescriptor& pass);
    ~RenderEncoder();
    RenderEncoder(const RenderEncoder&) = delete;
    RenderEncoder& operator=(const RenderEncoder&) = delete;

    bool isValid() const { return valid_; }
    GPUDevice* device() const { return device_; }
    const Drawable& drawable() const { return *drawable_; }

    void pushDebugGroup(const std::string& name);
    void popDebugGroup();
    void setRenderPipelineState(const RenderPipeline& pipeline);
    void setFragmentSamplerState(uint32_t sampler, int index);
    void setFragmentTexture(const Texture& texture, int index);
    // Uniform blocks: fragment index 0 colour matrix, 1 colour offset, 2 tone mapping.
    void setFragmentBuffer(const DeviceBuffer& buffer, size_t offset, int index);
    // A 1-D lookup texture (GPUDevice::lookupTextures) at a texture unit, read with its own
    // filtering; up to four of them a pass.
    void setFragmentLookupTexture(uint32_t texture, int unit);
    // Small per-draw fragment data (at most 144 bytes) at a uniform index.
    void setFragmentBytes(const void* bytes, size_t length, int index);
    // Index 0 positions, 1 texture coordinates (attribute layout of the pipeline); index 2 the
    // sphere matrix uniform block.
    void setVertexBuffer(const DeviceBuffer& buffer, size_t offset, int index);
    // Small per-draw data (at most 80 bytes) at a uniform index, without a new buffer per draw.
    void setVertexBytes(const void* bytes, size_t length, int index);
    void setFrontFacingWinding(Winding winding);
    // In drawable pixels, origin top-left.
    void setViewport(double x, double y, double width, double height);
    void drawIndexedPrimitives(PrimitiveType type, int indexCount, const DeviceBuffer& indices,
                               size_t indexOffset);
    void endEncoding();

    // What the pass recorded, for tests and diagnostics.
    int drawCount() const { return drawCount_; }

  private:
    GPUDevice* device_;
    const Drawable* drawable_;
    bool valid_ = false;
    bool ended_ = false;
    const RenderPipeline* pipeline_ = nullptr;
    int drawCount_ = 0;
    int debugDepth_ = 0;
    int lookupUnits_[4] = {-1, -1, -1, -1};  // units with lookup textures, unbound at the end
};

}  // namespace zv::platform

#pragma once
// The GPU device: one per OpenGL share group, made on first use while one of
// the group's contexts is current. GL names of buffers, programs, textures and samplers are
// valid in every context of the group; vertex-array objects are not shared, so the device keeps
// one per context.
//
// Threads: made on the main thread; used there, or on the direct window's presenter thread while
// the main thread waits for it (a picture drawn straight into that window), never both at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/DeviceBuffer.h"
#include "platform/gpu/RenderPipeline.h"
#include "platform/gpu/ShaderLibrary.h"

class QOpenGLContext;

namespace zv::platform {

class GPUDevice {
  public:
    // The device of the current context's share group; null without a current 3.3 context.
    static GPUDevice* current();

    ~GPUDevice();
    GPUDevice(const GPUDevice&) = delete;
    GPUDevice& operator=(const GPUDevice&) = delete;

    ShaderLibrary& library() { return library_; }

    // A buffer holding a copy of `bytes` (zeroes when null). Null when GL refuses it.
    std::shared_ptr<DeviceBuffer> makeBuffer(const void* bytes, size_t length, std::string label);
    // The buffer stored for (owner, slot), made from `bytes` the first time. Lets process-wide
    // objects keep their GPU copies per share group.
    std::shared_ptr<DeviceBuffer> ownedBuffer(const void* owner, int slot, const void* bytes,
                                              size_t length, const char* label);
    // Made once per descriptor; null (with the reason in `log`) when the program does not build.
    std::shared_ptr<RenderPipeline> makeRenderPipeline(const RenderPipelineDescriptor& descriptor,
                                                       std::string* log = nullptr);
    // The linear sampler (clamped to the edge), made on first use.
    uint32_t linearSampler();
    // `count` 1-D textures of `texels` one-channel float texels each, linearly filtered and
    // clamped to their edges, kept for `key`: `fill` writes their texels (one texture's after the
    // other's) the first time the key is asked for. Empty when GL refuses them. The tone-mapped
    // functions' curve tables.
    const std::vector<uint32_t>& lookupTextures(uint64_t key, int texels, int count,
                                                const std::function<void(float*)>& fill);
    // The vertex-array object of the current context.
    uint32_t vertexArray();
    // An 80-byte uniform buffer for small per-draw data: the sphere's matrix and eye rectangle.
    DeviceBuffer* scratchUniformBuffer();
    // A 144-byte uniform buffer for the fragment stage's per-picture data (tone mapping).
    DeviceBuffer* fragmentScratchUniformBuffer();

    // Submits the queued GL work and waits until it has completed.
    void commitAndWait();
    // Submits the queued GL work without waiting for it.
    void commit();

  private:
    GPUDevice() = default;
    ShaderLibrary library_;
    std::map<RenderPipelineDescriptor, std::shared_ptr<RenderPipeline>> pipelines_;
    std::map<std::pair<const void*, int>, std::shared_ptr<DeviceBuffer>> owned_;
    std::map<QOpenGLContext*, uint32_t> vertexArrays_;
    std::shared_ptr<DeviceBuffer> scratch_;
    std::shared_ptr<DeviceBuffer> fragmentScratch_;
    uint32_t sampler_ = 0;
    std::map<uint64_t, std::vector<uint32_t>> lookupTextures_;
};

}  // namespace zv::platform

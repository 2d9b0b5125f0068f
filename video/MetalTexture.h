#pragma once
#include <memory>

#include "engine/model/BufferProtocol.h"
#include "platform/gpu/Texture.h"

namespace zv {

// The renderer's plane texture as the engine sees it.
class MetalTexture final : public GPUTexture {
  public:
    explicit MetalTexture(std::shared_ptr<platform::Texture> texture)
        : texture_(std::move(texture)) {}
    platform::Texture& texture() const { return *texture_; }

  private:
    std::shared_ptr<platform::Texture> texture_;
};

}  // namespace zv

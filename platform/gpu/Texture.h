#pragma once
// A 2-D plane texture with the pixel-unpack buffer it is uploaded through (none on a software
// rasteriser). Made and recycled by TextureCache; when the last holder drops it, its GL names go
// back to the cache for the next picture of the same format and size.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gpu/GPUFormats.h"

namespace zv::platform {

class TexturePool;

class Texture {
  public:
    Texture(uint32_t name, uint32_t unpackBuffer, TextureFormat format, int width, int height,
            std::weak_ptr<TexturePool> pool);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    uint32_t name() const { return name_; }
    TextureFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

  private:
    friend class TextureCache;
    uint32_t name_;
    uint32_t unpackBuffer_;
    TextureFormat format_;
    int width_;
    int height_;
    std::weak_ptr<TexturePool> pool_;
    std::string label_;
};

}  // namespace zv::platform

#pragma once
// An offscreen framebuffer with one colour texture (8-bit or 10-bit), for drawing pictures at
// their native size and reading them back.
//
// Threads: the main thread, or the direct window's presenter thread while the main thread waits
// for it (a picture drawn straight into that window), never both at once; with a context of the
// device's share group current.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/Drawable.h"

namespace zv::platform {

class RenderTarget {
  public:
    // Null without a GL context or when the framebuffer is incomplete.
    static std::unique_ptr<RenderTarget> make(int width, int height, ColorFormat format);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    ColorFormat colorFormat() const { return drawable_.colorFormat; }
    uint32_t framebuffer() const { return framebuffer_; }
    // The colour texture; contexts sharing with the one that made it can read it.
    uint32_t texture() const { return texture_; }
    // Covers the whole target, drawable size = target size.
    Drawable& drawable() { return drawable_; }

    // The pixels as RGBA, 8 bits per channel, top row first.
    std::vector<uint8_t> readRGBA() const;

  private:
    RenderTarget() = default;
    int width_ = 0;
    int height_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t texture_ = 0;
    Drawable drawable_;
};

}  // namespace zv::platform

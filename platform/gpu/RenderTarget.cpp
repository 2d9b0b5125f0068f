/*
 * Makes an offscreen colour texture with a framebuffer around it and reads its pixels back into
 * host memory. A target comes out of make() complete or not at all, and its drawable carries the
 * framebuffer name, viewport and size that drawing into it needs. Creation, readback and
 * destruction each look up the current GL context, and the first two leave framebuffer 0 bound.
 */
#include "platform/gpu/RenderTarget.h"

#include <cstring>

#include "platform/gpu/GLFunctions.h"

namespace zv::platform {

std::unique_ptr<RenderTarget> RenderTarget::make(int width, int height, ColorFormat format) {
    auto* gl = currentGL();
    if (!gl || width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<RenderTarget> target(new RenderTarget());
    target->width_ = width;
    target->height_ = height;
    gl->glGenTextures(1, &target->texture_);
    gl->glBindTexture(GL_TEXTURE_2D, target->texture_);
    const bool tenBit = format == ColorFormat::bgr10a2Unorm;
    gl->glTexImage2D(GL_TEXTURE_2D, 0, tenBit ? GL_RGB10_A2 : GL_RGBA8, width, height, 0, GL_RGBA,
                     tenBit ? GL_UNSIGNED_INT_2_10_10_10_REV : GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 exists; without this cap the default minification filter, which expects
    // mipmaps, would leave the texture incomplete for sampling.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glGenFramebuffers(1, &target->framebuffer_);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer_);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               target->texture_, 0);
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Dropping target here runs the destructor, which deletes both names while the context is
    // still current.
    if (!complete) return nullptr;
    Drawable& d = target->drawable_;
    d.framebuffer = target->framebuffer_;
    d.viewport = {0, 0, width, height};
    d.width = width;
    d.height = height;
    d.colorFormat = format;
    return target;
}

RenderTarget::~RenderTarget() {
    if (auto* gl = currentGL()) {
        gl->glDeleteFramebuffers(1, &framebuffer_);
        gl->glDeleteTextures(1, &texture_);
    }
}

std::vector<uint8_t> RenderTarget::readRGBA() const {
    auto* gl = currentGL();
    std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 4);
    if (!gl) return {};
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL converts a 10-bit target to 8 bits per channel during this read.
    gl->glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL's first row is the bottom one.
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> line(row);
    // Swaps rows from both ends inwards: with height 5, rows 0 and 4, then 1 and 3, while row 2
    // stays.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = pixels.data() + size_t(y) * row;
        uint8_t* b = pixels.data() + size_t(height_ - 1 - y) * row;
        std::memcpy(line.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line.data(), row);
    }
    return pixels;
}

}  // namespace zv::platform

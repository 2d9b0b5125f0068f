/*
 * Holds a texture's GL names and, on destruction, hands them to the pool if that still exists, or
 * else deletes them in the current context.
 */
#include "platform/gpu/Texture.h"

#include "platform/gpu/GLFunctions.h"
#include "platform/gpu/TextureCache.h"

namespace zv::platform {

Texture::Texture(uint32_t name, uint32_t unpackBuffer, TextureFormat format, int width, int height,
                 std::weak_ptr<TexturePool> pool)
    : name_(name),
      unpackBuffer_(unpackBuffer),
      format_(format),
      width_(width),
      height_(height),
      pool_(std::move(pool)) {}

Texture::~Texture() {
    if (auto pool = pool_.lock()) {
        pool->put({format_, width_, height_, name_, unpackBuffer_});
        return;
    }
    if (auto* gl = currentGL()) {
        gl->glDeleteTextures(1, &name_);
        // GL ignores name 0, so a texture without an unpack buffer needs no check.
        gl->glDeleteBuffers(1, &unpackBuffer_);
    }
}

}  // namespace zv::platform

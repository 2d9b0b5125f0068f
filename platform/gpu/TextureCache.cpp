/*
 * Uploads host-memory planes into GL textures and recycles their names through a pool. Each
 * request takes an idle entry of the same format and size or creates one, fills it, and returns a
 * Texture that puts the names back when its last holder lets go. The cache owns the pool while
 * textures refer to it weakly, so a texture may outlive both.
 */
#include "platform/gpu/TextureCache.h"

#include <string>

#include "platform/gpu/GLFunctions.h"

namespace zv::platform {

namespace {

struct GLFormat {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

GLFormat glFormat(TextureFormat format) {
    switch (format) {
        case TextureFormat::r8:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TextureFormat::rg8:
            return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        // Samples arrive normalised over 65535, so a 10-bit value in the low bits peaks at
        // 1023/65535, about 0.0156; the colour matrix has to scale that back up.
        case TextureFormat::r16:
            return {GL_R16, GL_RED, GL_UNSIGNED_SHORT};
        case TextureFormat::rg16:
            return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
        case TextureFormat::bgra8:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    }
    return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
}

}  // namespace

// Only idle names are deleted here; a texture still held deletes its own later, when it finds the
// pool gone.
TexturePool::~TexturePool() {
    auto* gl = currentGL();
    if (!gl) return;
    for (auto& e : idle_) {
        gl->glDeleteTextures(1, &e.texture);
        gl->glDeleteBuffers(1, &e.unpackBuffer);
    }
}

void TexturePool::put(const Entry& entry) {
    // The front entry has been idle longest, so names of a size no longer requested age out: with
    // six idle, a seventh drop evicts the first.
    if (idle_.size() >= kMaxIdle) {
        auto* gl = currentGL();
        if (gl) {
            gl->glDeleteTextures(1, &idle_.front().texture);
            gl->glDeleteBuffers(1, &idle_.front().unpackBuffer);
        }
        idle_.erase(idle_.begin());
    }
    idle_.push_back(entry);
}

// Removes the entry it hands out, so two live textures never share a name.
bool TexturePool::take(TextureFormat format, int width, int height, Entry* out) {
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->format == format && it->width == width && it->height == height) {
            *out = *it;
            idle_.erase(it);
            return true;
        }
    }
    return false;
}

// Gives false without a context, so texture() asks only after its own context check: it keeps the
// first answer for the rest of the process.
bool TextureCache::isSoftwareRasteriser() {
    auto* gl = currentGL();
    if (!gl) return false;
    const auto* renderer = reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER));
    if (!renderer) return false;
    const std::string name(renderer);
    return name.find("llvmpipe") != std::string::npos ||
           name.find("softpipe") != std::string::npos || name.find("swrast") != std::string::npos;
}

TextureCache::TextureCache() : pool_(std::make_shared<TexturePool>()) {}
TextureCache::~TextureCache() = default;

std::shared_ptr<Texture> TextureCache::texture(TextureFormat format, int width, int height,
                                               const uint8_t* data, int bytesPerRow) {
    auto* gl = currentGL();
    const int texel = bytesPerTexel(format);
    if (!gl || !data || width <= 0 || height <= 0 || bytesPerRow < width * texel ||
        bytesPerRow % texel != 0)
        return nullptr;
    const GLFormat f = glFormat(format);

    // A software rasteriser keeps its textures in host memory: there an unpack buffer is only a
    // second copy of every plane, allocated again each frame, with no transfer to overlap.
    static const bool viaUnpackBuffer = !isSoftwareRasteriser();

    TexturePool::Entry entry{};
    if (!pool_->take(format, width, height, &entry)) {
        // An unpack buffer name left at 0 marks the entry for direct upload below.
        entry = {format, width, height, 0, 0};
        gl->glGenTextures(1, &entry.texture);
        if (viaUnpackBuffer) gl->glGenBuffers(1, &entry.unpackBuffer);
        gl->glBindTexture(GL_TEXTURE_2D, entry.texture);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.internalFormat), width, height, 0, f.format,
                         f.type, nullptr);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }

    // The driver copies the plane into the unpack buffer (re-specified every frame so a buffer
    // still being read by the previous draw is never waited for) and fills the texture from it;
    // without one it fills the texture from the plane itself.
    const void* pixels = data;
    if (entry.unpackBuffer) {
        // Counts the last row's padding too, so the caller's plane must be readable for the full
        // bytesPerRow * height.
        const GLsizeiptr size = GLsizeiptr(bytesPerRow) * height;
        gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, entry.unpackBuffer);
        gl->glBufferData(GL_PIXEL_UNPACK_BUFFER, size, data, GL_STREAM_DRAW);
        // With an unpack buffer bound, GL takes this pointer as an offset into it, so null means
        // its start.
        pixels = nullptr;
    }
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts this in texels: an rg8 plane 960 wide with 2048 bytes per row gives 1024, and the
    // last 64 of each row are skipped.
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, bytesPerRow / texel);
    gl->glBindTexture(GL_TEXTURE_2D, entry.texture);
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, f.format, f.type, pixels);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Left bound, the buffer would turn the host pointer of a later upload into an offset.
    gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);

    return std::make_shared<Texture>(entry.texture, entry.unpackBuffer, format, width, height,
                                     pool_);
}

}  // namespace zv::platform

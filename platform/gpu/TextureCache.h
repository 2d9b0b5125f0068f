#pragma once
// Makes plane textures over host-memory planes (our image buffers and the GPU buffers of
// converted pictures). Each upload goes through a pixel-unpack buffer (except on a software
// rasteriser) with the plane's bytes per row as the unpack row length, so rows with padding need
// no repacking on our side.
//
// Threads: the main thread, or the direct window's presenter thread while the main thread waits
// for it (a picture drawn straight into that window), never both at once; with a context of the
// device's share group current.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/Texture.h"

namespace zv::platform {

// Idle GL names by (format, width, height); shared with the textures so that a texture dropped
// after its cache is gone just deletes its names.
class TexturePool {
  public:
    struct Entry {
        TextureFormat format;
        int width;
        int height;
        uint32_t texture;
        uint32_t unpackBuffer;
    };
    ~TexturePool();
    void put(const Entry& entry);
    bool take(TextureFormat format, int width, int height, Entry* out);

  private:
    // Enough for the planes of two pictures; more idle textures only hold memory.
    static constexpr size_t kMaxIdle = 6;
    std::vector<Entry> idle_;
};

class TextureCache {
  public:
    TextureCache();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // A texture of width x height holding the plane at `data` whose rows are `bytesPerRow`
    // apart. Null without a GL context, for empty sizes, or when the rows are shorter than a
    // texture row or not a whole number of texels.
    std::shared_ptr<Texture> texture(TextureFormat format, int width, int height,
                                     const uint8_t* data, int bytesPerRow);

    // The current context draws on the CPU (Mesa's llvmpipe or softpipe).
    static bool isSoftwareRasteriser();

  private:
    std::shared_ptr<TexturePool> pool_;
};

}  // namespace zv::platform

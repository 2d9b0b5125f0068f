#pragma once
// Plane textures for pictures: over our image buffers (the pooled "platform" buffers) and over
// the GPU buffers of converted pictures (PixelBuffer). Textures are recycled by format and size,
// so a steady stream of same-sized pictures allocates no GL objects after the first frame.
//
// Threads: the main thread, or the direct window's presenter thread while the main thread waits
// for it (a picture drawn straight into that window), never both at once; with the view's or the
// direct window's context current.
#include <memory>
#include <optional>
#include <vector>

#include "engine/model/BufferProtocol.h"
#include "platform/gpu/GPUFormats.h"
#include "platform/gpu/TextureCache.h"

namespace zv {

class MetalTextureCache final : public TextureCacheProtocol {
  public:
    MetalTextureCache();

    // Planar 3 planes → R8 ×3 (R16 ×3 above 8 bits); planar 2 planes → R16 + RG16 for the 10-bit
    // formats, else R8 + RG8; packed → BGRA8. Planes whose texture cannot be made are left out; a
    // planar buffer of another plane count gives no textures.
    std::vector<std::shared_ptr<GPUTexture>> textures(const platform::ImageBuffer& buffer) override;
    // One texture per plane whose buffer is present and large enough for its rows.
    std::vector<std::shared_ptr<GPUTexture>> textures(
        const std::vector<GPUPixelFormat>& formats, const std::vector<int>& widths,
        const std::vector<int>& heights, const std::vector<std::shared_ptr<GPUBuffer>>& buffers,
        const std::vector<int>& bytesPerRow) override;

    // The plane formats of an image buffer, as the table above; empty when it has none.
    static std::vector<platform::TextureFormat> planeFormats(const platform::ImageBuffer& buffer);
    static std::optional<platform::TextureFormat> textureFormat(GPUPixelFormat format);

  private:
    std::unique_ptr<platform::TextureCache> textureCache;
};

}  // namespace zv

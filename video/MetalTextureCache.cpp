/*
 * Turns the planes of a decoded picture into textures for the renderer. An image buffer has its
 * formats worked out from its plane count and bit depth, while GPU buffers come with formats named
 * by the caller. Both routes get each texture from the one platform::TextureCache and wrap it in a
 * MetalTexture. Neither reports an error: a plane that cannot be served is left out, so a failure
 * shows as a result shorter than the number of planes.
 */
#include "video/MetalTextureCache.h"

#include "platform/image/ImageBuffer.h"
#include "video/MetalTexture.h"

namespace zv {

using platform::TextureFormat;

MetalTextureCache::MetalTextureCache() : textureCache(std::make_unique<platform::TextureCache>()) {}

// The list is in plane order, because textures() pairs formats[i] with plane i, and its length is
// the number of planes the buffer must have stored.
std::vector<TextureFormat> MetalTextureCache::planeFormats(const platform::ImageBuffer& buffer) {
    if (!buffer.isPlanar()) return {TextureFormat::bgra8};
    switch (buffer.planeCount()) {
        case 3:
            // 10 and 12 bits: 16-bit words, the samples in their low bits.
            if (buffer.bitDepth() > 8)
                return {TextureFormat::r16, TextureFormat::r16, TextureFormat::r16};
            return {TextureFormat::r8, TextureFormat::r8, TextureFormat::r8};
        case 2:
            if (buffer.bitDepth() == 10) return {TextureFormat::r16, TextureFormat::rg16};
            return {TextureFormat::r8, TextureFormat::rg8};
        default:
            return {};
    }
}

std::optional<TextureFormat> MetalTextureCache::textureFormat(GPUPixelFormat format) {
    switch (format) {
        case GPUPixelFormat::r8Unorm:
            return TextureFormat::r8;
        case GPUPixelFormat::rg8Unorm:
            return TextureFormat::rg8;
        case GPUPixelFormat::r16Unorm:
            return TextureFormat::r16;
        case GPUPixelFormat::rg16Unorm:
            return TextureFormat::rg16;
        case GPUPixelFormat::bgra8Unorm:
            return TextureFormat::bgra8;
    }
    // Reached only by a value outside the cases above; textures() then skips that plane.
    return std::nullopt;
}

std::vector<std::shared_ptr<GPUTexture>> MetalTextureCache::textures(
    const platform::ImageBuffer& buffer) {
    std::vector<std::shared_ptr<GPUTexture>> out;
    const auto formats = planeFormats(buffer);
    // Too few stored planes give no textures at all, not a partial set: three formats over two
    // stored planes return here, before plane(2) is asked for.
    if (!textureCache || int(formats.size()) > buffer.storedPlaneCount()) return out;
    for (size_t i = 0; i < formats.size(); ++i) {
        const platform::ImagePlane& plane = buffer.plane(int(i));
        auto texture = textureCache->texture(formats[i], plane.width, plane.height, plane.data,
                                             plane.bytesPerRow);
        // After a skipped plane the later textures move down one place, so an index in the result
        // equals the plane index only when the result is complete.
        if (texture) out.push_back(std::make_shared<MetalTexture>(std::move(texture)));
    }
    return out;
}

std::vector<std::shared_ptr<GPUTexture>> MetalTextureCache::textures(
    const std::vector<GPUPixelFormat>& formats, const std::vector<int>& widths,
    const std::vector<int>& heights, const std::vector<std::shared_ptr<GPUBuffer>>& buffers,
    const std::vector<int>& bytesPerRow) {
    std::vector<std::shared_ptr<GPUTexture>> out;
    if (!textureCache) return out;
    for (size_t i = 0; i < formats.size(); ++i) {
        // A list shorter than the formats counts as missing buffers, not as a reason to read past
        // its end.
        if (i >= buffers.size() || i >= widths.size() || i >= heights.size() ||
            i >= bytesPerRow.size() || !buffers[i])
            continue;
        auto format = textureFormat(formats[i]);
        if (!format) continue;
        // 1080 rows of 1920 bytes need 2073600 bytes. A height of zero or less needs 0, and a
        // negative row size, which would become a huge number here, is refused by the next line
        // before the product is compared.
        const size_t needed = size_t(bytesPerRow[i]) * size_t(heights[i] > 0 ? heights[i] : 0);
        if (bytesPerRow[i] <= 0 || buffers[i]->length() < needed) continue;
        auto texture = textureCache->texture(*format, widths[i], heights[i], buffers[i]->contents(),
                                             bytesPerRow[i]);
        if (texture) out.push_back(std::make_shared<MetalTexture>(std::move(texture)));
    }
    return out;
}

}  // namespace zv

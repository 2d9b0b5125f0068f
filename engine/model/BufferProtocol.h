#pragma once
// What the video output reads from a decoded picture. Our pooled image buffers (wrapped by
// PlatformPixelBuffer) and PixelBuffer (GPU-shared copies) implement it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/MTLBufferWrap.h"

namespace zv {

namespace platform {
class ImageBuffer;
}

// GPU pixel formats by their other-platform numbers.
enum class GPUPixelFormat : int {
    r8Unorm = 10,
    r16Unorm = 20,
    rg8Unorm = 30,
    rg16Unorm = 60,
    bgra8Unorm = 80
};

// A texture the renderer binds; the GL layer implements it.
class GPUTexture {
  public:
    virtual ~GPUTexture() = default;
};

// Makes plane textures; implemented by the renderer's texture cache.
class TextureCacheProtocol {
  public:
    virtual ~TextureCacheProtocol() = default;
    virtual std::vector<std::shared_ptr<GPUTexture>> textures(
        const platform::ImageBuffer& buffer) = 0;
    // One texture per plane whose buffer is present.
    virtual std::vector<std::shared_ptr<GPUTexture>> textures(
        const std::vector<GPUPixelFormat>& formats, const std::vector<int>& widths,
        const std::vector<int>& heights, const std::vector<std::shared_ptr<GPUBuffer>>& buffers,
        const std::vector<int>& bytesPerRow) = 0;
};

// Colour attachments by their standard names ("ITU-R 709-2", ...), as pixel buffers carry them.
struct ColorAttachments {
    std::optional<std::string> colorPrimaries;
    std::optional<std::string> transferFunction;
    std::optional<std::string> yCbCrMatrix;
    friend bool operator==(const ColorAttachments&, const ColorAttachments&) = default;
};

// The light levels an HDR stream declares with its pictures, in nits; absent where not declared.
struct LightLevels {
    std::optional<double> masteringPeakNits;  // peak luminance of the mastering display
    std::optional<double> contentPeakNits;    // MaxCLL: the brightest pixel of the content
    friend bool operator==(const LightLevels&, const LightLevels&) = default;
};

// A still picture: packed RGB, 8 bits per component.
struct StillImage {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<uint8_t> rgb;
};

class BufferProtocol {
  public:
    virtual ~BufferProtocol() = default;
    virtual std::pair<double, double> aspectRatio() const = 0;
    // Whether the stream said what its pixels' shape is (aspectRatio() is (1, 1) when it did
    // not).
    virtual bool declaresPixelAspect() const { return false; }
    virtual int planeCount() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int bitDepth() const = 0;
    virtual bool isFullRangeVideo() const = 0;
    virtual std::optional<std::string> yCbCrMatrix() const = 0;
    virtual std::optional<ColorAttachments> attachmentsDic() const = 0;
    virtual std::optional<ColorAttachments> displayColorSpace() const = 0;
    // Mastering-display and content light levels, for tone mapping HDR pictures.
    virtual LightLevels lightLevels() const { return {}; }
    virtual int planeWidth(int index) const = 0;
    virtual int planeHeight(int index) const = 0;
    virtual std::vector<std::shared_ptr<GPUTexture>> makeTextures(
        TextureCacheProtocol& cache) const = 0;
    virtual std::optional<StillImage> makeImage() const = 0;
    // Whether `other` is the same picture: the same kind of buffer with the same layout, colour
    // description and pixel values, so that drawing it would draw nothing new. Compares the
    // pixels (stopping at the first difference); false when the two cannot be compared.
    virtual bool samePicture(const BufferProtocol& other) const {
        (void)other;
        return false;
    }
};

}  // namespace zv

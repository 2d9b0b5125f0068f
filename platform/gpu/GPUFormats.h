#pragma once
#include <cstdint>

namespace zv::platform {

// Plane texture formats, all unsigned-normalized.
enum class TextureFormat { r8, rg8, r16, rg16, bgra8 };

// Colour formats a render target can have; 10-bit for 10-bit pictures.
enum class ColorFormat { bgra8Unorm, bgr10a2Unorm };

// Bytes of one texel of a plane format.
constexpr int bytesPerTexel(TextureFormat format) {
    switch (format) {
        case TextureFormat::r8:
            return 1;
        case TextureFormat::rg8:
        case TextureFormat::r16:
            return 2;
        case TextureFormat::rg16:
        case TextureFormat::bgra8:
            return 4;
    }
    return 1;
}

}  // namespace zv::platform

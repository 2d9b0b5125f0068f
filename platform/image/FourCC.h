#pragma once
#include <cstdint>
#include <string>

namespace zv::platform {

// Four-character codes are 32-bit values with the first character in the most significant byte.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

inline std::string fourCCString(uint32_t code) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((code >> (24 - 8 * i)) & 0xff);
    return s;
}

// Pixel formats of our image buffers that the renderer draws.
inline constexpr uint32_t kPixelFormat420YpCbCr8Planar = fourCC("y420");  // 3 planes
// 3 planes of 16-bit little-endian samples holding 10 or 12 significant bits in their low bits
// (yuv420p10le, yuv420p12le): what HEVC Main 10, AV1 and VP9 profile 2 decode to.
inline constexpr uint32_t kPixelFormat420YpCbCr10Planar = fourCC("y4a0");
inline constexpr uint32_t kPixelFormat420YpCbCr12Planar = fourCC("y4c0");
inline constexpr uint32_t kPixelFormat420YpCbCr8BiPlanarVideoRange = fourCC("420v");  // NV12
inline constexpr uint32_t kPixelFormat420YpCbCr8BiPlanarFullRange = fourCC("420f");
inline constexpr uint32_t kPixelFormat420YpCbCr10BiPlanarVideoRange = fourCC("x420");  // P010
inline constexpr uint32_t kPixelFormat420YpCbCr10BiPlanarFullRange = fourCC("xf20");
inline constexpr uint32_t kPixelFormat32BGRA = fourCC("BGRA");

}  // namespace zv::platform

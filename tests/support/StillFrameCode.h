#pragma once
// Reads the time a timed test film ("tc_", see FrameCode.h) carries in a decoded picture, for
// tests that link no Qt: the picture fills the image, so its strip of 26 cells is the top eighth
// of the image, cell 0 white, cell 1 black, then 24 Gray-coded bits of milliseconds.
#include <algorithm>
#include <cstdint>
#include <optional>

namespace zv::test {

// `rgb`: packed 8-bit RGB rows of `bytesPerRow`. The time in seconds, or nothing when the
// references are not white and black (not a timed picture, or a broken one).
inline std::optional<double> readStillFrameCode(const uint8_t* rgb, int width, int height,
                                                int bytesPerRow) {
    constexpr int kCells = 26, kBits = 24;
    if (!rgb || width < 2 * kCells || height < 16) return std::nullopt;
    const int stripHeight = height / 8;
    auto luma = [&](int x, int y) {
        const uint8_t* p = rgb + y * bytesPerRow + x * 3;
        return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
    };
    auto cell = [&](int i) {
        const int cx = int((i + 0.5) * width / kCells);
        const int cy = stripHeight / 2;
        const int r = std::max(0, std::min(stripHeight, width / kCells) / 6);
        int sum = 0, n = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                sum += luma(cx + dx, cy + dy);
                ++n;
            }
        return sum / n;
    };
    const int white = cell(0), black = cell(1);
    if (white - black < 100) return std::nullopt;
    const int threshold = (white + black) / 2;
    uint32_t gray = 0;
    for (int i = 0; i < kBits; ++i) gray = (gray << 1) | (cell(2 + i) > threshold ? 1u : 0u);
    uint32_t binary = gray;
    for (uint32_t shift = gray >> 1; shift; shift >>= 1) binary ^= shift;
    return binary / 1000.0;
}

}  // namespace zv::test

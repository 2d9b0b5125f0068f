#pragma once
// Reads the time a test film carries in its own picture.
//
// The timed films of scripts/gen-test-media.sh (the "tc_" ones) are a flat blue picture under a
// strip of 26 equal cells across the top eighth: cell 0 white and cell 1 black (the references
// the reader measures the others against), then 24 cells of the picture's presentation time in
// milliseconds, Gray-coded, most significant bit first (white is 1). Large cells and one
// changing bit between neighbouring times survive scaling, colour conversion, compression,
// 10 bits and tone mapping; a picture caught between two times still reads as one of them.
//
// The reader finds the film's picture anywhere in an image (the view's framebuffer, or the
// whole screen with the window, its controls and black bars around it): the blue body gives
// the picture's left, right and bottom (the bottom only where no control covers it), the white
// reference cell its top.
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace zv::test {

struct FrameCodeReading {
    double seconds = 0;  // the picture's own presentation time
    QRect picture;       // where the film's picture is in the image (top to the blue body's end)
    bool bottomCovered = false;  // something other than the film lies over its bottom edge
};

namespace framecode {

constexpr int kCells = 26;
constexpr int kBits = 24;

inline int luma(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// The body's blue (40, 80, 200) after any conversion the picture goes through; the controls'
// own blue (0, 164, 255) has far more green, and the shade of their masks over the picture
// makes it darker.
inline bool isBody(QRgb c) {
    return std::abs(qRed(c) - 40) <= 30 && std::abs(qGreen(c) - 80) <= 30 &&
           std::abs(qBlue(c) - 200) <= 35;
}

inline int meanLuma(const QImage& image, int x, int y, int radius) {
    int sum = 0, n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) continue;
            sum += luma(image.pixel(px, py));
            ++n;
        }
    return n ? sum / n : 0;
}

}  // namespace framecode

// The time and place of the timed film's picture in `image`, or nothing when no readable code
// is there (no film, a picture too small to read, or a half-drawn one).
inline std::optional<FrameCodeReading> readFrameCode(const QImage& source) {
    using namespace framecode;
    if (source.isNull()) return std::nullopt;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // The body: the longest run of blue on a few rows, then its column extent.
    int bestRow = -1, bestLeft = 0, bestRight = -1;
    for (int y = 0; y < h; y += std::max(1, h / 64)) {
        int left = -1;
        for (int x = 0; x <= w; ++x) {
            const bool body = x < w && isBody(image.pixel(x, y));
            if (body && left < 0) left = x;
            if (!body && left >= 0) {
                if (x - 1 - left > bestRight - bestLeft) {
                    bestRow = y;
                    bestLeft = left;
                    bestRight = x - 1;
                }
                left = -1;
            }
        }
    }
    if (bestRow < 0 || bestRight - bestLeft < 2 * kCells) return std::nullopt;
    const int width = bestRight - bestLeft + 1;
    // Up the first reference cell's middle: blue, then white (the strip), then not white.
    const int refX = bestLeft + width / (2 * kCells);
    int y = bestRow;
    while (y > 0 && isBody(image.pixel(refX, y - 1))) --y;
    const int bodyTop = y;
    // Scaling and chroma subsampling blend a row or two where white meets blue.
    for (int blend = 0; blend < 3 && y > 0 && luma(image.pixel(refX, y - 1)) <= 160; ++blend) --y;
    while (y > 0 && luma(image.pixel(refX, y - 1)) > 160) --y;
    // The same blend between the white and whatever lies above the picture.
    if (y > 0 && luma(image.pixel(refX, y - 1)) > 60) --y;
    const int top = y;
    const int stripHeight = bodyTop - top;
    if (stripHeight < 4) return std::nullopt;
    // Down a few columns: the body's end, or the first thing over it (the lowest of them, so
    // that a pointer over one column does not cut the picture short).
    int bottom = bodyTop;
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const int x = bestLeft + width * quarter / 4;
        y = bodyTop;
        while (y + 1 < h && isBody(image.pixel(x, y + 1))) ++y;
        bottom = std::max(bottom, y);
    }
    // The strip is an eighth of the picture, rounded up to whole rows.
    const int expectedBottom = top + stripHeight * 8;
    FrameCodeReading reading;
    reading.picture = QRect(bestLeft, top, width, bottom - top + 1);
    reading.bottomCovered = bottom + std::max(3, stripHeight / 4) < expectedBottom;
    // The cells, each measured at its middle against the two references.
    const int cy = top + stripHeight / 2;
    const int radius = std::clamp(std::min(stripHeight, width / kCells) / 6, 0, 3);
    auto cell = [&](int i) {
        const int cx = bestLeft + int((i + 0.5) * width / kCells);
        return meanLuma(image, cx, cy, radius);
    };
    const int white = cell(0), black = cell(1);
    if (white - black < 100) return std::nullopt;
    const int threshold = (white + black) / 2;
    uint32_t gray = 0;
    for (int i = 0; i < kBits; ++i) gray = (gray << 1) | (cell(2 + i) > threshold ? 1u : 0u);
    uint32_t binary = gray;
    for (uint32_t shift = gray >> 1; shift; shift >>= 1) binary ^= shift;
    reading.seconds = binary / 1000.0;
    return reading;
}

}  // namespace zv::test

#pragma once
#include <optional>

namespace zv {

// The touch-style content modes, by their integer values. Only four have a meaning on this
// desktop platform: stretch, fit, fill and centre.
enum class ContentMode : int {
    scaleToFill = 0,
    scaleAspectFit = 1,
    scaleAspectFill = 2,
    redraw = 3,
    center = 4,
    top = 5,
    bottom = 6,
    left = 7,
    right = 8,
    topLeft = 9,
    topRight = 10,
    bottomLeft = 11,
    bottomRight = 12,
};

inline std::optional<ContentMode> contentMode(int value) {
    if (value < 0 || value > 12) return std::nullopt;
    return ContentMode(value);
}

}  // namespace zv

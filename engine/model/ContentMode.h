#pragma once
#include <optional>

namespace zv {

// How a view lays its content out, by the integer values players and views store. Four lay a
// picture out here: stretch to the view, fit inside it keeping the shape, fill it keeping the
// shape (cropping), and centre at the picture's own size; the others are kept as values only.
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

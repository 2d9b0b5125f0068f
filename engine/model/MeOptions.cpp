#include "engine/model/MeOptions.h"

namespace zv {

std::optional<std::pair<double, double>> MeOptions::displayAspectRatio(
    std::pair<double, double> size, std::pair<double, double> pixelAspect) {
    // Only the vertical spacing enters (it cancels out): this is width / height of the pixel size.
    const double ratio = (size.first * pixelAspect.second) / (size.second * pixelAspect.second);
    if (ratio < 1.25) return std::pair{5.0, 4.0};
    if (ratio < 1.3333333333333333) return std::pair{4.0, 3.0};
    if (ratio < 1.7777777777777777) return std::pair{16.0, 9.0};
    return std::nullopt;  // as wide as 16:9 or wider, or undefined
}

}  // namespace zv

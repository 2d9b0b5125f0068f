#pragma once
// How a film lays its picture out, as its container declares it: a projection (flat, or
// equirectangular: the whole sphere around the viewer) and a stereo packing (one picture, or one
// per eye stacked top over bottom or side by side). The display mode is chosen from it.
namespace zv {

enum class Projection { flat, equirectangular };
enum class StereoLayout { mono, topBottom, sideBySide };

struct PictureLayout {
    Projection projection = Projection::flat;
    StereoLayout stereo = StereoLayout::mono;
    friend bool operator==(const PictureLayout&, const PictureLayout&) = default;
};

}  // namespace zv

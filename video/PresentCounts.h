#pragma once
// What the view counts for tests and benchmarks: refreshes that took a new picture, and
// paintings or direct presents that put one on screen (a painting may copy a picture drawn
// before; PictureDrawer counts the pictures drawn from their planes).
//
// Threads: main thread only (the view's refreshes and paintings).
#include <cstdint>

namespace zv {

struct PresentCounts {
    int64_t framesShown = 0;
    int64_t framesDrawn = 0;
};

}  // namespace zv

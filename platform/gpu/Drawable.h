#pragma once
// Where a frame is drawn: a framebuffer (the view's or an offscreen target), the rectangle of it
// that shows the drawable (in framebuffer pixels, origin bottom-left as GL has it), the
// drawable's own size in pixels (what viewports are given in), its colour format and the bounds
// rotation that the view applies to its content.
#include <cstdint>
#include <functional>

#include "platform/gpu/GPUFormats.h"

namespace zv::platform {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct Drawable {
    uint32_t framebuffer = 0;
    Rect viewport;
    double width = 0;  // drawable size in pixels
    double height = 0;
    ColorFormat colorFormat = ColorFormat::bgra8Unorm;
    double boundsRotationDegrees = 0;
    // True: the draw returns once the drawing is complete, for framebuffers another context
    // reads next. False: the commands are sent and the GPU finishes them while the caller goes
    // on; a window's back buffer can take that, since its swap waits for the drawing.
    bool waitUntilDrawn = true;
    // Called by present(); the view's framebuffer is shown by the widget stack, so usually empty.
    std::function<void()> onPresent;
};

enum class LoadAction { load, clear };

// Reused for every frame; the renderer points the colour attachment at the drawable.
struct RenderPassDescriptor {
    const Drawable* colorAttachment = nullptr;
    // Opaque black unless a pass asks for another: what a frame's drawing leaves uncovered (the
    // bars beside a fitted picture) reaches the screen as it is, alpha and all, and a compositor
    // that honours the window's alpha shows the desktop through a transparent pixel.
    float clearColor[4] = {0, 0, 0, 1};
    LoadAction loadAction = LoadAction::clear;
};

}  // namespace zv::platform

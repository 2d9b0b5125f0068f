#pragma once
// A picture on its way to the screen, and where it was drawn before its refresh. Plain values
// passed between the video view's rooms (the frame pacer, the picture drawer, the direct
// presenter); no GL and no toolkit here.
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/model/BufferProtocol.h"
#include "engine/model/ObjectQueueItem.h"

namespace zv {

// A frame taken from the render source and the picture it carries.
struct Picture {
    std::shared_ptr<MEFrame> frame;
    std::shared_ptr<BufferProtocol> pixelBuffer;
    // The size the picture is laid out by (its display aspect), in pixels.
    std::pair<double, double> drawableSize{0, 0};
};

// Where a picture was drawn before it was shown.
enum class DrawnInto {
    nothing,  // not drawn yet: it is drawn as it is painted
    // One of the picture drawer's two framebuffers: two, so drawing the next picture ahead
    // never overwrites the one still to be painted.
    firstFramebuffer,
    secondFramebuffer,
    window,  // the direct window's back buffer, waiting for its swap
};

inline bool isFramebuffer(DrawnInto into) {
    return into == DrawnInto::firstFramebuffer || into == DrawnInto::secondFramebuffer;
}
// The framebuffer that is not `into` (the first when `into` is no framebuffer).
inline DrawnInto otherFramebuffer(DrawnInto into) {
    return into == DrawnInto::firstFramebuffer ? DrawnInto::secondFramebuffer
                                               : DrawnInto::firstFramebuffer;
}

struct Drawing {
    DrawnInto into = DrawnInto::nothing;
    // Into the window: the direct window's number for the drawing, and the version of the widget
    // overlay blended over it.
    uint64_t number = 0;
    uint64_t overlayVersion = 0;
};

// The picture the view shows now.
struct ShownPicture {
    // Read by the player's still grab.
    std::shared_ptr<BufferProtocol> pixelBuffer;
    std::pair<double, double> drawableSize{0, 0};
    // Where it is drawn as it is painted.
    Drawing drawing;
    // It reached the screen at least once; showing it again (an overlay change, an expose)
    // draws it into one of the framebuffers and copies that out, so that the next change only
    // copies.
    bool presented = false;
};

}  // namespace zv

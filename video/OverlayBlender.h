#pragma once
// Blends what lies over the picture into a framebuffer that holds the picture: a premultiplied
// BGRA texture of the framebuffer's pixel size with its rows top down (a QImage as it is), read
// inside its rectangles only, texel for texel. The direct window blends the subtitles and the
// widgets over them this way; the widget path blends the subtitles the same way before Qt
// composes the widgets over the view. One blender per GL context (its program and vertex array
// are that context's).
//
// Threads: whichever thread has the blender's context current; one at a time.
#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;

namespace zv {

class OverlayBlender {
  public:
    // What lies over the picture: the texture (width x height pixels, rows top down) and the
    // rectangles (pixels, top-left origin) where it has anything to show. Outside them the
    // texture is not read. `under`, when given, is blended first (the subtitles, under the
    // widgets).
    struct Overlay {
        uint32_t texture = 0;
        int width = 0;
        int height = 0;
        std::vector<QRect> rects;
        const Overlay* under = nullptr;
    };

    OverlayBlender();
    ~OverlayBlender();
    OverlayBlender(const OverlayBlender&) = delete;
    OverlayBlender& operator=(const OverlayBlender&) = delete;

    // Blends `overlay` (its `under` first) over `framebuffer`, `size` pixels in GL orientation;
    // the context is current. An overlay of another size than `size` (the target was resized
    // since it was made) is left out until its owner makes one of the new size.
    void blend(const Overlay& overlay, uint32_t framebuffer, QSize size);
    // Whether GL objects were made (and so are to be dropped).
    bool hasObjects() const { return program_ != nullptr; }
    // Drops the GL objects; the context is current.
    void drop();
    // Forgets them without GL: their context is gone, or cannot be made current.
    void forget();

  private:
    void blendRects(const Overlay& overlay, QSize size);

    std::unique_ptr<QOpenGLShaderProgram> program_;
    uint32_t vertexArray_ = 0;
};

}  // namespace zv

#pragma once
// The texture an overlay lies in for OverlayBlender: premultiplied BGRA at the framebuffer's
// pixel size, rows top down, one level read texel by texel. Only the rectangles that changed are
// sent. The subtitles and the widgets over the picture each keep one.
//
// Threads: the thread that has the owning view's context current (the main thread).
#include <QRect>
#include <QSize>
#include <cstdint>

class QOpenGLFunctions_3_3_Core;

namespace zv {

class OverlayTexture {
  public:
    // Makes the texture, or makes it anew at `size` (its pixels undefined then); true when it
    // did. The context is current.
    bool ensure(QOpenGLFunctions_3_3_Core& gl, QSize size);
    // Sends the pixels of `into` (texture pixels): `topLeft` is the first pixel of its first row,
    // `rowPixels` the pixels from one row's start to the next's in the source.
    void send(QOpenGLFunctions_3_3_Core& gl, const QRect& into, const void* topLeft, int rowPixels);
    uint32_t id() const { return id_; }
    QSize size() const { return size_; }
    // Deletes the texture where a context is current; forgets it either way.
    void drop();

  private:
    uint32_t id_ = 0;
    QSize size_;
};

}  // namespace zv

/*
 * Keeps one GL texture for an overlay: ensure allocates it at the wanted size, and send then
 * refreshes single rectangles, so ensure must come first.
 */
#include "video/OverlayTexture.h"

#include "platform/gpu/GLFunctions.h"

namespace zv {

bool OverlayTexture::ensure(QOpenGLFunctions_3_3_Core& gl, QSize size) {
    // False means the old pixels still stand; after true the caller has to send everything it
    // shows.
    if (id_ && size == size_) return false;
    if (!id_) gl.glGenTextures(1, &id_);
    gl.glBindTexture(GL_TEXTURE_2D, id_);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_BGRA,
                    GL_UNSIGNED_BYTE, nullptr);
    // One level, read texel by texel.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    size_ = size;
    return true;
}

void OverlayTexture::send(QOpenGLFunctions_3_3_Core& gl, const QRect& into, const void* topLeft,
                          int rowPixels) {
    gl.glBindTexture(GL_TEXTURE_2D, id_);
    // Lets a rectangle be read out of a wider image; set back to 0 below, since it would skew
    // later uploads in this context.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, into.x(), into.y(), into.width(), into.height(), GL_BGRA,
                       GL_UNSIGNED_BYTE, topLeft);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

void OverlayTexture::drop() {
    if (id_)
        if (auto* gl = platform::currentGL()) gl->glDeleteTextures(1, &id_);
    id_ = 0;
    size_ = {};
}

}  // namespace zv

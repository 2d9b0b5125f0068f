#include "video/OverlayBlender.h"

#include <QOpenGLShaderProgram>

#include "platform/gpu/GLFunctions.h"

namespace zv {

namespace {
// One rectangle of the overlay per draw: four corners from gl_VertexID, placed in target pixels
// (top-left origin, as the rectangles come), and each fragment reads its own texel of the
// overlay, so the overlay lands pixel for pixel without any sampling.
constexpr const char* kOverlayVertex = R"(#version 330 core
uniform vec4 rect;   // x, y (top-left origin), width, height in pixels
uniform vec2 size;   // the target in pixels
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vec2 pixel = rect.xy + corner * rect.zw;
    gl_Position = vec4(pixel.x / size.x * 2.0 - 1.0, 1.0 - pixel.y / size.y * 2.0, 0.0, 1.0);
}
)";
constexpr const char* kOverlayFragment = R"(#version 330 core
uniform sampler2D overlay;  // rows top down
uniform vec2 size;
out vec4 color;
void main() {
    color = texelFetch(overlay, ivec2(gl_FragCoord.x, size.y - gl_FragCoord.y), 0);
}
)";

bool hasContent(const OverlayBlender::Overlay& overlay) {
    return overlay.texture && !overlay.rects.empty();
}
}  // namespace

OverlayBlender::OverlayBlender() = default;

OverlayBlender::~OverlayBlender() = default;

void OverlayBlender::blend(const Overlay& overlay, uint32_t framebuffer, QSize size) {
    const Overlay* under = overlay.under;
    const bool withUnder = under && hasContent(*under);
    if (!withUnder && !hasContent(overlay)) return;
    auto* gl = platform::currentGL();
    if (!gl) return;
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, size.width(), size.height());
    if (withUnder) blendRects(*under, size);
    if (hasContent(overlay)) blendRects(overlay, size);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void OverlayBlender::blendRects(const Overlay& overlay, QSize size) {
    if (overlay.width != size.width() || overlay.height != size.height()) return;
    auto* gl = platform::currentGL();
    if (!program_) {
        auto program = std::make_unique<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kOverlayVertex) ||
            !program->addShaderFromSourceCode(QOpenGLShader::Fragment, kOverlayFragment) ||
            !program->link())
            return;
        program_ = std::move(program);
        gl->glGenVertexArrays(1, &vertexArray_);
    }
    program_->bind();
    program_->setUniformValue("size", float(size.width()), float(size.height()));
    program_->setUniformValue("overlay", 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, overlay.texture);
    gl->glBindVertexArray(vertexArray_);
    gl->glEnable(GL_BLEND);
    // Premultiplied, as Qt draws widgets.
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const QRect target(QPoint(0, 0), size);
    for (const QRect& r : overlay.rects) {
        const QRect rect = r & target;
        if (rect.isEmpty()) continue;
        program_->setUniformValue("rect", float(rect.x()), float(rect.y()), float(rect.width()),
                                  float(rect.height()));
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    gl->glDisable(GL_BLEND);
    gl->glBindVertexArray(0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    program_->release();
}

void OverlayBlender::drop() {
    if (vertexArray_)
        if (auto* gl = platform::currentGL()) gl->glDeleteVertexArrays(1, &vertexArray_);
    forget();
}

void OverlayBlender::forget() {
    vertexArray_ = 0;
    // Qt deletes a program's GL object only while its context is current, and otherwise lets
    // it go with the context.
    program_.reset();
}

}  // namespace zv

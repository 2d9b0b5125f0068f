#include "platform/gpu/DirectSurface.h"

#include <QExposeEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <cmath>

#include "platform/gpu/GLFunctions.h"

namespace zv::platform {

namespace {
// One rectangle of the overlay per draw: four corners from gl_VertexID, placed in window pixels
// (top-left origin, as the rectangles come), and each fragment reads its own texel of the
// overlay, so the overlay lands pixel for pixel without any sampling.
constexpr const char* kOverlayVertex = R"(#version 330 core
uniform vec4 rect;   // x, y (top-left origin), width, height in pixels
uniform vec2 size;   // the window in pixels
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
}  // namespace

DirectSurface::DirectSurface(QOpenGLContext* shareContext) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFlags(flags() | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
             Qt::WindowDoesNotAcceptFocus);
    if (!shareContext) {
        broken_ = true;
        return;
    }
    setFormat(shareContext->format());
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(shareContext->format());
    context_->setShareContext(shareContext);
    context_->setScreen(shareContext->screen());
    broken_ = !context_->create() || !context_->shareContext();
}

DirectSurface::~DirectSurface() {
    if (context_ && (readFramebuffer_ || overlayProgram_) && makeCurrent()) {
        if (auto* gl = currentGL()) {
            if (readFramebuffer_) gl->glDeleteFramebuffers(1, &readFramebuffer_);
            if (overlayVertexArray_) gl->glDeleteVertexArrays(1, &overlayVertexArray_);
        }
        overlayProgram_.reset();
        context_->doneCurrent();
    }
    context_.reset();
}

QSize DirectSurface::pixelSize() const {
    const double ratio = devicePixelRatio();
    return {int(std::lround(width() * ratio)), int(std::lround(height() * ratio))};
}

bool DirectSurface::makeCurrent() {
    // A context that cannot be made current once stays unused: presenting falls back for good.
    if (broken_ || !context_) return false;
    if (!handle()) create();
    if (!context_->makeCurrent(this) || !currentGL()) {
        broken_ = true;
        return false;
    }
    return true;
}

namespace {
// Puts back whatever context the caller had current: the view's own drawing goes on in it.
class RestoreContext {
  public:
    RestoreContext()
        : context_(QOpenGLContext::currentContext()),
          surface_(context_ ? context_->surface() : nullptr) {}
    ~RestoreContext() {
        if (context_ && surface_) context_->makeCurrent(surface_);
    }
    RestoreContext(const RestoreContext&) = delete;
    RestoreContext& operator=(const RestoreContext&) = delete;

  private:
    QOpenGLContext* context_;
    QSurface* surface_;
};
}  // namespace

bool DirectSurface::present(uint32_t texture, int width, int height, const Overlay* overlay) {
    if (!isExposed() || texture == 0 || width <= 0 || height <= 0) return false;
    RestoreContext restore;
    if (!makeCurrent()) return false;
    auto* gl = currentGL();
    // Framebuffers are not shared between contexts, the texture is: one read framebuffer of
    // this context takes whichever texture is presented.
    if (!readFramebuffer_) gl->glGenFramebuffers(1, &readFramebuffer_);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture,
                               0);
    const bool complete =
        gl->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        const QSize size = pixelSize();
        gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
        gl->glViewport(0, 0, size.width(), size.height());
        // A window a pixel larger than the picture (rounding while resizing) shows black there
        // rather than an older picture.
        if (size.width() != width || size.height() != height) {
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        gl->glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                              GL_NEAREST);
        // Whatever was drawn ahead into the back buffer is gone.
        backBufferHolds_ = 0;
    }
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) {
        blendOverlay(overlay);
        swap();
    }
    context_->doneCurrent();
    return complete;
}

uint64_t DirectSurface::drawIntoBackBuffer(
    const std::function<bool(uint32_t framebuffer, QSize size)>& draw, const Overlay* overlay) {
    const QSize size = pixelSize();
    if (!isExposed() || size.isEmpty()) return 0;
    RestoreContext restore;
    if (!makeCurrent()) return 0;
    // Drawn or not, the back buffer no longer holds an earlier drawing.
    backBufferHolds_ = 0;
    const bool drawn = draw(context_->defaultFramebufferObject(), size);
    drawingInFlight_ = true;
    if (drawn) blendOverlay(overlay);
    if (auto* gl = currentGL()) gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context_->doneCurrent();
    if (!drawn) return 0;
    backBufferHolds_ = ++drawings_;
    backBufferSize_ = size;
    return backBufferHolds_;
}

bool DirectSurface::presentDrawn(uint64_t drawing) {
    if (drawing == 0 || drawing != backBufferHolds_ || backBufferSize_ != pixelSize() ||
        !isExposed())
        return false;
    RestoreContext restore;
    if (!makeCurrent()) return false;
    swap();
    context_->doneCurrent();
    return true;
}

void DirectSurface::waitForDrawing() {
    if (!drawingInFlight_) return;
    drawingInFlight_ = false;
    RestoreContext restore;
    if (!makeCurrent()) return;
    if (auto* gl = currentGL()) gl->glFinish();
    context_->doneCurrent();
}

void DirectSurface::blendOverlay(const Overlay* overlay) {
    if (!overlay || !overlay->texture || overlay->rects.empty()) return;
    auto* gl = currentGL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, context_->defaultFramebufferObject());
    drawOverlay(*overlay, pixelSize());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void DirectSurface::swap() {
    context_->swapBuffers(this);
    // After a swap the back buffer's content is undefined.
    backBufferHolds_ = 0;
    ++presents_;
}

void DirectSurface::drawOverlay(const Overlay& overlay, QSize size) {
    auto* gl = currentGL();
    if (!overlayProgram_) {
        auto program = std::make_unique<QOpenGLShaderProgram>();
        if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kOverlayVertex) ||
            !program->addShaderFromSourceCode(QOpenGLShader::Fragment, kOverlayFragment) ||
            !program->link())
            return;
        overlayProgram_ = std::move(program);
        gl->glGenVertexArrays(1, &overlayVertexArray_);
    }
    // The texture is the window's size when it was drawn; a window resized since then shows
    // no overlay until its owner draws one of the new size.
    if (overlay.width != size.width() || overlay.height != size.height()) return;
    overlayProgram_->bind();
    overlayProgram_->setUniformValue("size", float(size.width()), float(size.height()));
    overlayProgram_->setUniformValue("overlay", 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, overlay.texture);
    gl->glBindVertexArray(overlayVertexArray_);
    gl->glEnable(GL_BLEND);
    // Premultiplied, as Qt draws widgets.
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const QRect window(QPoint(0, 0), size);
    for (const QRect& r : overlay.rects) {
        const QRect rect = r & window;
        if (rect.isEmpty()) continue;
        overlayProgram_->setUniformValue("rect", float(rect.x()), float(rect.y()),
                                         float(rect.width()), float(rect.height()));
        gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    gl->glDisable(GL_BLEND);
    gl->glBindVertexArray(0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    overlayProgram_->release();
}

void DirectSurface::exposeEvent(QExposeEvent*) {
    if (isExposed()) emit needsPicture();
}

void DirectSurface::resizeEvent(QResizeEvent*) {
    if (isExposed()) emit needsPicture();
}

}  // namespace zv::platform

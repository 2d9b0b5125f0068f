#include "platform/gpu/DirectSurface.h"

#include <QExposeEvent>
#include <QOpenGLContext>
#include <cmath>

#include "platform/gpu/GLFunctions.h"

namespace zv::platform {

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
    if (context_ && readFramebuffer_ && makeCurrent()) {
        if (auto* gl = currentGL()) gl->glDeleteFramebuffers(1, &readFramebuffer_);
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

bool DirectSurface::present(uint32_t texture, int width, int height) {
    if (!isExposed() || texture == 0 || width <= 0 || height <= 0) return false;
    // Whatever context the caller had current is put back: the view's own drawing goes on in it.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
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
    }
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) {
        context_->swapBuffers(this);
        ++presents_;
    }
    context_->doneCurrent();
    if (previous && previousSurface) previous->makeCurrent(previousSurface);
    return complete;
}

void DirectSurface::exposeEvent(QExposeEvent*) {
    if (isExposed()) emit needsPicture();
}

void DirectSurface::resizeEvent(QResizeEvent*) {
    if (isExposed()) emit needsPicture();
}

}  // namespace zv::platform

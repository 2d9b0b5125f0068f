#include "platform/gpu/OffscreenContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "platform/gpu/GLFunctions.h"

namespace zv::platform {

std::unique_ptr<OffscreenContext> OffscreenContext::make() {
    std::unique_ptr<OffscreenContext> c(new OffscreenContext());
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    c->context_ = std::make_unique<QOpenGLContext>();
    c->context_->setFormat(format);
    // Join the application's share group when there is one, so views and offscreen work see the
    // same GL objects.
    if (QOpenGLContext* global = QOpenGLContext::globalShareContext())
        c->context_->setShareContext(global);
    if (!c->context_->create()) return nullptr;
    c->surface_ = std::make_unique<QOffscreenSurface>();
    c->surface_->setFormat(c->context_->format());
    c->surface_->create();
    if (!c->surface_->isValid() || !c->makeCurrent() || !currentGL()) return nullptr;
    return c;
}

OffscreenContext::~OffscreenContext() {
    if (context_ && surface_ && surface_->isValid()) context_->makeCurrent(surface_.get());
    // GL objects owned by callers are released before this point; whatever is left goes with
    // the context.
    if (context_) context_->doneCurrent();
}

bool OffscreenContext::makeCurrent() {
    return context_ && surface_ && context_->makeCurrent(surface_.get());
}

void OffscreenContext::doneCurrent() {
    if (context_) context_->doneCurrent();
}

}  // namespace zv::platform

#pragma once
// An OpenGL 3.3 core context on an offscreen surface, for drawing without a window (tests,
// benchmarks, still pictures). Needs a QGuiApplication and a platform that has GL (xcb under
// Xvfb does; Qt's "offscreen" platform does not).
#include <memory>

class QOpenGLContext;
class QOffscreenSurface;

namespace zv::platform {

class OffscreenContext {
  public:
    // Null when no 3.3 core context can be made.
    static std::unique_ptr<OffscreenContext> make();
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool makeCurrent();
    void doneCurrent();
    QOpenGLContext* context() const { return context_.get(); }

  private:
    OffscreenContext() = default;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace zv::platform

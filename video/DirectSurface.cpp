#include "video/DirectSurface.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QExposeEvent>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <utility>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/gpu/GLFunctions.h"

namespace zv {

using namespace platform;

namespace {
// Asks the scheduler to let this thread run in short slices. Where the fair scheduler honours
// that (EEVDF, Linux 6.12 on), a thread with a short slice that wakes preempts one running a
// long slice instead of waiting for it to end: the presenter wakes for each swap and runs well
// under a millisecond, while the decoder's threads run for milliseconds at a time, and with the
// default slice a swap waited behind two of them (6 ms seen, often enough to make a frame one
// refresh late). Allowed without privileges; older kernels ignore the slice, and a refusal
// changes nothing.
void askForShortSlice() {
    struct {
        uint32_t size;
        uint32_t policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime;  // the slice, in ns, for the normal policy
        uint64_t deadline;
        uint64_t period;
    } attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    attributes.nice = getpriority(PRIO_PROCESS, 0);
    attributes.runtime = 500'000;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

// How long from now until `atSeconds` on the media clock.
std::chrono::steady_clock::duration untilMediaSeconds(double atSeconds) {
    const double seconds = std::clamp(atSeconds - platform::mediaClockSeconds(), 0.0, 1.0);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}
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
    if (broken_ || !QOpenGLContext::supportsThreadedOpenGL() ||
        qgetenv("ZV_PRESENTER_THREAD") == "0")
        return;
    // The context is made current only where it lives: it moves to the presenter thread, whose
    // QThread exists once the thread has asked for it.
    std::promise<QThread*> started;
    auto thread = started.get_future();
    presenter_ = std::thread([this, &started] {
        setCurrentThreadName("zv-present");
        askForShortSlice();
        started.set_value(QThread::currentThread());
        presenterLoop();
    });
    context_->moveToThread(thread.get());
    threaded_ = true;
}

DirectSurface::~DirectSurface() {
    // The GL objects go with the context current (they were made with the native window there);
    // the context goes where it lives: the presenter thread when there is one.
    onGLThread([this] {
        if (context_ && (readFramebuffer_ || blender_.hasObjects()) && handle() && makeCurrent()) {
            if (readFramebuffer_) currentGL()->glDeleteFramebuffers(1, &readFramebuffer_);
            blender_.drop();
        }
        blender_.forget();
        if (context_ && QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
        context_.reset();
    });
    if (presenter_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        presenter_.join();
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

void DirectSurface::onGLThread(const std::function<void()>& work) {
    if (!threaded_) {
        work();
        return;
    }
    std::unique_lock lock(mutex_);
    work_ = &work;
    wake_.notify_all();
    workDone_.wait(lock, [this] { return work_ == nullptr; });
}

bool DirectSurface::withContext(const std::function<void()>& work) {
    if (broken_ || !context_) return false;
    // The native window is made on the main thread.
    if (!handle()) create();
    bool done = false;
    if (!threaded_) {
        RestoreContext restore;
        if (!makeCurrent()) return false;
        work();
        if (context_) context_->doneCurrent();
        return true;
    }
    // The context stays current on the presenter thread between pieces of work, so that a
    // scheduled swap needs nothing more.
    onGLThread([&] {
        if (!makeCurrent()) return;
        work();
        done = true;
    });
    return done;
}

void DirectSurface::presenterLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (work_) {
            const auto* work = work_;
            lock.unlock();
            (*work)();
            lock.lock();
            work_ = nullptr;
            workDone_.notify_all();
            continue;
        }
        if (scheduled_ &&
            untilMediaSeconds(scheduledAt_) <= std::chrono::steady_clock::duration{}) {
            const uint64_t drawing = std::exchange(scheduled_, 0);
            swapping_ = true;
            lock.unlock();
            swapScheduled(drawing);
            lock.lock();
            swapping_ = false;
            workDone_.notify_all();
            continue;
        }
        if (scheduled_)
            wake_.wait_for(lock, untilMediaSeconds(scheduledAt_));
        else
            wake_.wait(lock);
    }
}

void DirectSurface::swapScheduled(uint64_t drawing) {
    // The work that drew it left the context current here, and a window that changed size or
    // went out of view took the schedule back before anything else touched the back buffer.
    if (drawing != backBufferHolds_ || QOpenGLContext::currentContext() != context_.get()) return;
    swap();
    lastSwapped_ = drawing;
}

void DirectSurface::scheduleSwap(uint64_t drawing, double atSeconds) {
    if (!threaded_ || drawing == 0) return;
    {
        std::lock_guard lock(mutex_);
        scheduled_ = drawing;
        scheduledAt_ = atSeconds;
    }
    wake_.notify_all();
}

void DirectSurface::cancelSwap() {
    if (!threaded_) return;
    std::unique_lock lock(mutex_);
    scheduled_ = 0;
    // A swap under way finishes first, so that hasSwapped tells the truth afterwards.
    workDone_.wait(lock, [this] { return !swapping_; });
}

bool DirectSurface::present(uint32_t texture, int width, int height, const Overlay* overlay) {
    if (!isExposed() || texture == 0 || width <= 0 || height <= 0) return false;
    const QSize size = pixelSize();
    bool complete = false;
    withContext([&] {
        auto* gl = currentGL();
        // Framebuffers are not shared between contexts, the texture is: one read framebuffer of
        // this context takes whichever texture is presented.
        if (!readFramebuffer_) gl->glGenFramebuffers(1, &readFramebuffer_);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
        gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   texture, 0);
        complete = gl->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete) {
            gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
            gl->glViewport(0, 0, size.width(), size.height());
            // A window a pixel larger than the picture (rounding while resizing) shows black
            // there rather than an older picture.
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
            blendOverlay(overlay, size);
            swap();
            // Nothing drawn ahead is on screen now.
            lastSwapped_ = 0;
        }
    });
    return complete;
}

uint64_t DirectSurface::drawIntoBackBuffer(
    const std::function<bool(uint32_t framebuffer, QSize size)>& draw, const Overlay* overlay,
    std::optional<double> swapAt) {
    const QSize size = pixelSize();
    if (!isExposed() || size.isEmpty()) return 0;
    uint64_t number = 0;
    withContext([&] {
        // Drawn or not, the back buffer no longer holds an earlier drawing.
        backBufferHolds_ = 0;
        const bool drawn = draw(context_->defaultFramebufferObject(), size);
        drawingInFlight_ = true;
        if (drawn) blendOverlay(overlay, size);
        if (auto* gl = currentGL()) gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Sent on its way now: a swap from the presenter thread finds it drawing already.
        if (threaded_ && drawn) currentGL()->glFlush();
        if (!drawn) return;
        backBufferHolds_ = ++drawings_;
        backBufferSize_ = size;
        number = backBufferHolds_;
        // Here rather than after the hand-back: the main thread, woken while the rasteriser
        // works on this drawing, can wait for a CPU well past the drawing's refresh.
        if (swapAt) scheduleSwap(number, *swapAt);
    });
    return number;
}

bool DirectSurface::presentDrawn(uint64_t drawing) {
    if (drawing == 0) return false;
    if (hasSwapped(drawing)) return true;
    if (!isExposed()) return false;
    const QSize size = pixelSize();
    bool presented = false;
    withContext([&] {
        // Its scheduled swap may have come meanwhile.
        if (lastSwapped_ == drawing) {
            presented = true;
            return;
        }
        if (drawing != backBufferHolds_ || backBufferSize_ != size) return;
        swap();
        lastSwapped_ = drawing;
        presented = true;
    });
    return presented;
}

void DirectSurface::waitForDrawing() {
    if (!drawingInFlight_) return;
    withContext([this] {
        drawingInFlight_ = false;
        if (auto* gl = currentGL()) gl->glFinish();
    });
}

void DirectSurface::blendOverlay(const Overlay* overlay, QSize size) {
    if (!overlay) return;
    blender_.blend(*overlay, context_->defaultFramebufferObject(), size);
    currentGL()->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void DirectSurface::swap() {
    context_->swapBuffers(this);
    // After a swap the back buffer's content is undefined.
    backBufferHolds_ = 0;
    ++presents_;
}

void DirectSurface::exposeEvent(QExposeEvent*) {
    // Uncovered, the window keeps its back buffer and a drawing ahead still goes out at its
    // refresh; out of view, nothing is swapped into it.
    if (isExposed())
        emit needsPicture();
    else
        cancelSwap();
}

void DirectSurface::resizeEvent(QResizeEvent*) {
    cancelSwap();
    if (isExposed()) emit needsPicture();
}

bool DirectSurface::event(QEvent* event) {
    // The native window is about to go (the window is destroyed or re-made): the presenter
    // thread lets go of it first, and swaps nothing more into it.
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed &&
        threaded_ && context_ && !broken_) {
        cancelSwap();
        onGLThread([this] {
            if (QOpenGLContext::currentContext() == context_.get()) context_->doneCurrent();
            backBufferHolds_ = 0;
        });
    }
    return QWindow::event(event);
}

}  // namespace zv

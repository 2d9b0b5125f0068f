#pragma once
// A native GL window that shows pictures: drawn straight into its back buffer ahead of the
// refresh that shows them (then that refresh only swaps), or drawn elsewhere in its share group
// and copied in from a colour texture. A view drawn inside the widget stack is
// composited a second time by the toolkit before it reaches the screen; on a software
// rasteriser that composition costs more than the picture itself, and its varying length shows
// as uneven frame pacing. This window skips it. No widget can be drawn over a native window, so
// widgets that lie over the picture come as an overlay: their own drawing, in a texture, blended
// over the picture inside their rectangles only.
//
// It never takes input: mouse and keyboard pass through to the widgets under it.
//
// The swap that shows a picture drawn ahead can be left to the window itself
// (scheduleSwap): a thread of its own, which owns the window's GL context, swaps it at its
// refresh. That moment then no longer waits for the main thread, which under load (a software
// rasteriser's threads, the decoder and the X server on few cores) is often scheduled several
// milliseconds after its timer, and a late swap shows as an uneven frame.
//
// Threads: the public functions are for the main thread. Where GL can be used from another
// thread, all GL work of the window's context runs on its presenter thread: the main thread
// hands each piece over and waits for it, so the drawing callbacks it passes run there while
// the main thread waits. Elsewhere everything runs on the main thread and scheduleSwap does
// nothing; so it does with ZV_PRESENTER_THREAD=0 in the environment, for comparisons.
#include <QRect>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "video/OverlayBlender.h"

class QOpenGLContext;

namespace zv {

class DirectSurface : public QWindow {
    Q_OBJECT
  public:
    // `shareContext` is the context whose textures will be presented; it must outlive nothing
    // here (the share group keeps the textures while either context lives).
    explicit DirectSurface(QOpenGLContext* shareContext);
    ~DirectSurface() override;

    // What lies over the picture (OverlayBlender): the widgets, the subtitles under them.
    using Overlay = OverlayBlender::Overlay;

    // Copies `texture` (width x height pixels, GL orientation) to the window, one pixel to one,
    // blends `overlay` over it when given, and swaps. False when the window is not exposed or GL
    // is not usable; the caller shows the picture another way then.
    bool present(uint32_t texture, int width, int height, const Overlay* overlay = nullptr);
    // Draws into the back buffer with this window's context current: `draw` gets the
    // framebuffer and its size in pixels and says whether it drew; `overlay`, when given, is
    // blended over that. Returns a number for the drawing that presentDrawn takes, 0 when
    // nothing was drawn. The caller's context is current again afterwards. With `swapAt`, the
    // drawing's swap is scheduled for then (scheduleSwap) by the presenter thread itself as
    // soon as it has drawn, not when the caller gets to run again.
    uint64_t drawIntoBackBuffer(const std::function<bool(uint32_t framebuffer, QSize size)>& draw,
                                const Overlay* overlay = nullptr,
                                std::optional<double> swapAt = std::nullopt);
    // Swaps the drawing numbered `drawing` to the screen, unless it is there already (its
    // scheduled swap came first). False, touching nothing, when the back buffer no longer holds
    // that drawing: it was drawn over, or the window changed size since.
    bool presentDrawn(uint64_t drawing);
    // Swaps the drawing numbered `drawing` at `atSeconds` (platform::mediaClockSeconds) from the
    // presenter thread, unless before then it is presented, drawn over or cancelled, or the
    // window changes size or is hidden. Replaces an earlier schedule. Does nothing without a
    // presenter thread: the caller's presentDrawn at that refresh shows it.
    void scheduleSwap(uint64_t drawing, double atSeconds);
    // Takes back a scheduled swap that has not happened yet; one under way is waited for.
    void cancelSwap();
    // Whether the drawing numbered `drawing` went to the screen (by either way).
    bool hasSwapped(uint64_t drawing) const { return drawing != 0 && lastSwapped_ == drawing; }
    // Waits until what this window's context was given to draw is drawn. Textures are shared
    // with the other contexts of the group (plane textures are recycled between pictures), and
    // another context that writes one while a drawing here may still read it has to wait first.
    void waitForDrawing();
    // The window's size in device pixels.
    QSize pixelSize() const;
    int64_t presents() const { return presents_.load(); }
    // False once GL failed here; such a surface is of no further use.
    bool isUsable() const { return !broken_; }

  signals:
    // The window was exposed or resized: its picture has to be presented again.
    void needsPicture();

  protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // Runs `work` with the window's context current, on the presenter thread when there is one
    // (waiting for it), else here with the caller's context put back afterwards. False, without
    // running it, when the context cannot be made current.
    bool withContext(const std::function<void()>& work);
    // Runs `work` on the thread the context lives on and waits for it.
    void onGLThread(const std::function<void()>& work);
    void presenterLoop();
    // Presenter thread: swaps `drawing` if the back buffer still holds it.
    void swapScheduled(uint64_t drawing);
    bool makeCurrent();
    // Blends the overlay into the back buffer; the context is current.
    void blendOverlay(const Overlay* overlay, QSize size);
    // Swaps; the context is current.
    void swap();
    std::unique_ptr<QOpenGLContext> context_;
    // --- Used where the context is current (the GL thread: the presenter thread, or the main
    // thread without one); the main thread reads the results after its handed-over work.
    uint32_t readFramebuffer_ = 0;
    // The overlay's drawing, made on first use in this window's context.
    OverlayBlender blender_;
    bool drawingInFlight_ = false;  // drawn without waiting, and not waited for since
    uint64_t drawings_ = 0;         // the last number handed out by drawIntoBackBuffer
    uint64_t backBufferHolds_ = 0;  // the drawing in the back buffer; 0 none
    QSize backBufferSize_;          // the window's pixel size when it was drawn
    // --- Written on the GL thread, read by the main thread at any time.
    std::atomic<bool> broken_{false};
    std::atomic<int64_t> presents_{0};
    std::atomic<uint64_t> lastSwapped_{0};  // the last drawing swapped to the screen
    // --- The presenter thread and what the main thread hands it.
    bool threaded_ = false;  // fixed after construction
    std::thread presenter_;
    std::mutex mutex_;
    // The presenter waits on it for work, a swap's time or the end; woken by each of them.
    std::condition_variable wake_;
    // The main thread waits on it for its work, or a swap under way, to be done; woken when
    // either is.
    std::condition_variable workDone_;
    // Guarded by mutex_: set by the main thread, cleared by the presenter when done.
    const std::function<void()>* work_ = nullptr;
    bool stopping_ = false;   // guarded; set once by the destructor
    bool swapping_ = false;   // guarded; the presenter is swapping a scheduled drawing
    uint64_t scheduled_ = 0;  // guarded; the drawing to swap at scheduledAt_, 0 none
    double scheduledAt_ = 0;  // guarded
};

}  // namespace zv

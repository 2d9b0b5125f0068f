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
// Threads: main thread only.
#include <QRect>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QOpenGLContext;
class QOpenGLShaderProgram;

namespace zv::platform {

class DirectSurface : public QWindow {
    Q_OBJECT
  public:
    // `shareContext` is the context whose textures will be presented; it must outlive nothing
    // here (the share group keeps the textures while either context lives).
    explicit DirectSurface(QOpenGLContext* shareContext);
    ~DirectSurface() override;

    // What lies over the picture: a premultiplied BGRA texture of the window's pixel size with
    // its rows top down (a QImage as it is), and the rectangles (pixels, top-left origin) where
    // it has anything to show. Outside them the texture is not read.
    struct Overlay {
        uint32_t texture = 0;
        int width = 0;
        int height = 0;
        std::vector<QRect> rects;
    };

    // Copies `texture` (width x height pixels, GL orientation) to the window, one pixel to one,
    // blends `overlay` over it when given, and swaps. False when the window is not exposed or GL
    // is not usable; the caller shows the picture another way then.
    bool present(uint32_t texture, int width, int height, const Overlay* overlay = nullptr);
    // Draws into the back buffer with this window's context current: `draw` gets the
    // framebuffer and its size in pixels and says whether it drew; `overlay`, when given, is
    // blended over that. Returns a number for the drawing that presentDrawn takes, 0 when
    // nothing was drawn. The caller's context is current again afterwards.
    uint64_t drawIntoBackBuffer(const std::function<bool(uint32_t framebuffer, QSize size)>& draw,
                                const Overlay* overlay = nullptr);
    // Swaps the drawing numbered `drawing` to the screen. False, touching nothing, when the
    // back buffer no longer holds that drawing: it was presented, drawn over, or the window
    // changed size since.
    bool presentDrawn(uint64_t drawing);
    // Waits until what this window's context was given to draw is drawn. Textures are shared
    // with the other contexts of the group (plane textures are recycled between pictures), and
    // another context that writes one while a drawing here may still read it has to wait first.
    void waitForDrawing();
    // The window's size in device pixels.
    QSize pixelSize() const;
    int64_t presents() const { return presents_; }
    // False once GL failed here; such a surface is of no further use.
    bool isUsable() const { return !broken_; }

  signals:
    // The window was exposed or resized: its picture has to be presented again.
    void needsPicture();

  protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool makeCurrent();
    void drawOverlay(const Overlay& overlay, QSize size);
    // Blends the overlay into the back buffer; the context is current.
    void blendOverlay(const Overlay* overlay);
    // Swaps; the context is current.
    void swap();
    std::unique_ptr<QOpenGLContext> context_;
    uint32_t readFramebuffer_ = 0;
    // The overlay's drawing, made on first use in this window's context.
    std::unique_ptr<QOpenGLShaderProgram> overlayProgram_;
    uint32_t overlayVertexArray_ = 0;
    bool broken_ = false;
    int64_t presents_ = 0;
    bool drawingInFlight_ = false;  // drawn without waiting, and not waited for since
    uint64_t drawings_ = 0;         // the last number handed out by drawIntoBackBuffer
    uint64_t backBufferHolds_ = 0;  // the drawing in the back buffer; 0 none
    QSize backBufferSize_;          // the window's pixel size when it was drawn
};

}  // namespace zv::platform

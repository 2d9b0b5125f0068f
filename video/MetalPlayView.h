#pragma once
// The video output: a GL view that, once per display refresh, asks its render source for the
// video frame that is due, remembers its pixel buffer and draws it with MetalRender. Every frame
// takes the GPU path (there is no separate display-layer path for compressed samples here).
//
// Why a QOpenGLWidget: the player interface puts widgets (gradient masks, toolbar, centre
// button) over the picture, and only a widget that the widget stack composites can have sibling
// widgets on top of it; a native child window (createWindowContainer) always covers them.
// But that composition costs more than drawing the picture on a software rasteriser, and its
// varying length makes the frame pacing uneven. So the pictures go to the screen through a
// native window laid over the view (platform::DirectSurface) and the widget is not repainted.
// Widgets over the picture (the player's controls) are drawn into an overlay image whenever
// they paint (while playing over the whole window, on a beat instead: the window's own repaints
// are held then, see windowRepaintsHeld_), and the direct window blends that image over the
// picture inside their rectangles. Only an overlay that cannot be drawn that way (a native window
// or a GL widget of its own) sends the pictures back through the widget.
//
// Threads: main thread only. The refresh tick pulls the frame (the render source makes that
// safe while its threads fill the queues); paintGL draws the remembered picture, also for
// resizes and exposes, so the last picture stays while nothing is due or while paused. A
// picture drawn ahead into the direct window is swapped at its refresh by the window's own
// thread (platform::DirectSurface::scheduleSwap), so a main thread that runs that refresh late
// no longer makes the picture late; the refresh then finds it on screen.
#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/model/BufferProtocol.h"
#include "engine/model/FrameOutput.h"
#include "engine/model/OrvOptions.h"
#include "platform/gpu/DirectSurface.h"
#include "platform/gpu/DisplayLink.h"
#include "platform/gpu/RenderTarget.h"
#include "video/MetalRender.h"

namespace zv {

class MetalPlayView : public QOpenGLWidget, public FrameOutput {
    Q_OBJECT
  public:
    explicit MetalPlayView(std::shared_ptr<OrvOptions> options, QWidget* parent = nullptr);
    ~MetalPlayView() override;

    // --- FrameOutput ---
    void setRenderSource(std::weak_ptr<OutputRenderSourceDelegate> source) override;
    // A paused view makes no refresh calls and keeps its picture. Starts paused.
    void setPaused(bool paused) override;

    const std::shared_ptr<OrvOptions>& options() const { return options_; }
    // The render source the refreshes ask (main thread); null when none or gone.
    std::shared_ptr<OutputRenderSourceDelegate> renderSource() const {
        return mainRenderSource_.lock();
    }
    // The player's replace: new options for the next item.
    void setOptions(std::shared_ptr<OrvOptions> options) { options_ = std::move(options); }

    // The pixel buffer of the frame most recently obtained (read by the player's still grab).
    const std::shared_ptr<BufferProtocol>& pixelBuffer() const { return pixelBuffer_; }

    // The drawable's size in pixels; the picture is laid into the view by the content mode.
    std::pair<double, double> drawableSize() const { return drawableSize_; }
    void setDrawableSize(std::pair<double, double> size);

    // 0 stretch, 1 fit keeping aspect, 2 fill keeping aspect, 4 centre at drawable size; other
    // values are stored but leave the layout as it was.
    int contentMode() const { return contentMode_; }
    void setContentMode(int mode);

    // The bounds rotation the player applies for rotated video, in degrees (counter-clockwise
    // positive, so -90 shows the picture turned a quarter clockwise).
    double boundsRotation() const { return boundsRotation_; }
    void setBoundsRotation(double degrees);
    void rotateByAngle(double degrees) { setBoundsRotation(boundsRotation_ + degrees); }

    // One display refresh: shows the frame drawn ahead for it (or, unforeseen, the one due now)
    // and draws ahead the frame due at the next refresh. Public so that tests and benchmarks can
    // drive refreshes themselves.
    void drawFrame();

    // Where the drawable lands in a view of width x height for the current mode (origin
    // bottom-left, as GL has it). `drawable` is the picture's own size; turned a quarter
    // (boundsRotationDegrees 90 or 270, either sign) it is laid out by its turned shape and keeps
    // that shape even in mode 0, since the turn is drawn inside this rectangle and a stretched
    // rectangle would squeeze the turned picture. Plain arithmetic; tests use it without GL.
    static platform::Rect contentRect(int gravityMode, std::pair<double, double> drawable,
                                      int viewWidth, int viewHeight,
                                      double boundsRotationDegrees = 0);
    // The drawable size the GPU path wants for a picture (display mode, wanted aspect, pixel
    // aspect).
    static std::pair<double, double> drawableSizeFor(const BufferProtocol& picture,
                                                     OrvOptions& options,
                                                     std::pair<double, double> screenSize);

    // Whether pictures may skip the widget stack (the widgets over them blended in as an
    // overlay). On by default on X11; the environment variable ZV_DIRECT_PRESENT=0 turns it off
    // for comparisons.
    void setDirectPresentation(bool enabled);
    bool directPresentation() const { return directPresentation_; }
    // True while the pictures go to the screen through the native window.
    bool isPresentingDirectly() const;
    // Pictures that went the direct way, for tests and benchmarks.
    int64_t directPresents() const;
    // Times the widgets over the picture were drawn into the overlay; for tests.
    int64_t overlayDrawings() const { return overlayDrawings_; }

    // Refreshes that produced a new picture and repaints that drew one; for benchmarks.
    int64_t framesShown() const { return framesShown_; }
    int64_t framesDrawn() const { return framesDrawn_; }
    platform::DisplayLink& displayLink() { return displayLink_; }

  signals:
    // A picture reached the screen, by either way (the widget's swap or the direct window's).
    void pictureOnScreen();
    // A refresh took a new picture: its time and the clock it was due by (clock plus audio
    // delay at that refresh), both in media seconds. For statistics.
    void picturePresented(double pictureSeconds, double clockSeconds);

  protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A frame taken from the source and the picture it carries.
    struct Picture {
        std::shared_ptr<MEFrame> frame;
        std::shared_ptr<BufferProtocol> pixelBuffer;
        std::pair<double, double> drawableSize{0, 0};
    };
    // The frame due at the next refresh, drawn one refresh early: its refresh then only shows
    // it, so the time the upload and conversion take, which varies from frame to frame, no
    // longer moves the moment the picture appears. Presenting directly, it is drawn straight
    // into the direct window's back buffer and its refresh only swaps; through the widget, it
    // is drawn into a framebuffer of its own that paintGL copies out.
    // Where a picture is drawn for painting.
    struct Drawing {
        int target = -1;  // aheadTargets_ index, or kBackBuffer; -1 not drawn
        // With kBackBuffer: the direct window's number for the drawing, and the version of the
        // overlay blended over it (overlayVersion_ then).
        uint64_t number = 0;
        uint64_t overlayVersion = 0;
    };
    // Drawing::target for a drawing in the direct window's back buffer.
    static constexpr int kBackBuffer = 2;
    struct Ahead {
        Picture picture;
        double dueAt = 0;  // the refresh it is for (platform::mediaClockSeconds)
        Drawing drawing;
    };
    std::optional<Picture> pictureOf(std::shared_ptr<MEFrame> frame);
    void showPicture(OutputRenderSourceDelegate& source, Picture picture, Drawing drawing,
                     double refresh);
    // Takes the next frame from the source and draws it ahead. From a refresh it waits while
    // the picture just shown is still to be painted.
    void lookAhead(bool fromRefresh);
    void drawAhead(Ahead& ahead);
    // Draws a picture into the direct window's back buffer with the overlay over it, without
    // waiting for the drawing; the window's number for it, 0 when nothing was drawn. With
    // `swapAt` the window swaps it then by itself.
    uint64_t drawIntoWindow(const BufferProtocol* pixelBuffer,
                            std::pair<double, double> drawableSize,
                            std::optional<double> swapAt = std::nullopt);
    // aheadTargets_[index] at this size, made or remade when needed; null when GL cannot.
    platform::RenderTarget* aheadTarget(int index, int width, int height);
    void forgetDrawingsAhead();
    void steerRefreshPhase(OutputRenderSourceDelegate& source, const MEFrame& frame,
                           double refresh);
    // The time the due test compares frames with (clock plus audio delay), at a refresh.
    double clockAt(const OutputRenderSourceDelegate& source, double refresh) const;
    // Clears a framebuffer of the view's pixel size and lays the picture out in it. `wait`:
    // returns once it is drawn (see platform::Drawable::waitUntilDrawn).
    bool drawPicture(uint32_t framebuffer, const BufferProtocol* pixelBuffer,
                     std::pair<double, double> drawableSize, int fbWidth, int fbHeight,
                     bool wait = true);
    std::pair<int, int> framebufferSize() const;
    // Shows the current picture again: directly, or by repainting the widget.
    void repaintPicture();
    bool presentDirectly();
    // The shown picture drawn into one of aheadTargets_, drawn now unless it is there already;
    // null when GL cannot.
    const platform::RenderTarget* shownPictureTarget(int fbWidth, int fbHeight);
    // Chooses between the direct window and the widget for what is on screen now.
    void updatePresentationPath();
    // The visible widgets stacked above the view that cover part of it, bottom to top.
    std::vector<QWidget*> overlayWidgets() const;
    // Whether the direct window can show these widgets in its overlay.
    static bool canDrawOverlay(const std::vector<QWidget*>& widgets);
    // Draws the widgets over the picture into the overlay texture (view's context).
    void drawOverlay();
    // Shows an overlay change while no refresh will: paused.
    void scheduleOverlayPresent();
    // The screen does not show the widgets over the picture as they are now.
    bool overlayStale() const { return overlayDirty_ || overlayOnScreen_ != overlayVersion_; }
    void dropDirectSurface();
    void dropOverlayTexture();
    // Holds the window's repaints back while holdsWindowRepaints() (see windowRepaintsHeld_),
    // and lets them go again once not.
    void updateWindowRepaintHold();
    bool holdsWindowRepaints() const;
    // Posts the window a request to repaint (one held back is not asked for again by the toolkit).
    void askWindowToRepaint();

    MetalRender render_;
    std::shared_ptr<BufferProtocol> pixelBuffer_;
    std::shared_ptr<OrvOptions> options_;
    // A main-thread copy of the render source, so the refresh tick needs no lock.
    std::weak_ptr<OutputRenderSourceDelegate> mainRenderSource_;
    platform::DisplayLink displayLink_;
    std::pair<double, double> drawableSize_{0, 0};
    int contentMode_ = 0;
    int gravityMode_ = 0;  // the last mode that maps to a layout
    double boundsRotation_ = 0;
    platform::Drawable drawable_;
    int64_t framesShown_ = 0;
    int64_t framesDrawn_ = 0;
    std::optional<Ahead> ahead_;
    // Two, so drawing the next frame ahead never overwrites the one still to be painted.
    std::unique_ptr<platform::RenderTarget> aheadTargets_[2];
    QMetaObject::Connection contextConnection_;
    // Where the shown picture is drawn as it is painted.
    Drawing shown_;
    // The shown picture reached the screen at least once; showing it again (an overlay change,
    // an expose) draws it into one of aheadTargets_ and copies that out, so that the next
    // change only copies.
    bool shownPresented_ = false;
    double lastRefresh_ = 0;     // the latest refresh handled
    double shownAtRefresh_ = 0;  // the refresh that last showed a picture
    bool directPresentation_ = false;
    // A sibling widget, so that it can lie over the view; made when first wanted.
    QPointer<QWidget> directContainer_;
    QPointer<platform::DirectSurface> directSurface_;  // owned by the container
    // The widgets over the picture as the direct window shows them: their drawing (view pixel
    // size, premultiplied) in a texture of the view's context, and where they lie. Dirty when
    // one of them painted since the texture was drawn.
    std::vector<QPointer<QWidget>> overlays_;
    QImage overlayImage_;
    // The pixels of overlay_.rects as last sent to overlayTexture_, row after row.
    std::vector<uint8_t> overlayBytes_;
    uint32_t overlayTexture_ = 0;
    platform::DirectSurface::Overlay overlay_;
    bool overlayDirty_ = false;
    uint64_t overlayVersion_ = 0;   // counts drawOverlay's drawings
    uint64_t overlayOnScreen_ = 0;  // the version the screen shows
    bool overlayPresentQueued_ = false;
    bool drawingOverlay_ = false;  // inside drawOverlay: the paints it causes are not changes
    // The window's repaints are held back (its requests to repaint taken from the event queue)
    // while pictures play the direct way over the whole window. With a GL widget (this view) in it,
    // the toolkit composes the whole window with GL for every widget change and swaps it: twice a
    // second for the time and the slider, and for hovers under a moving pointer. On a software
    // rasteriser that held the main thread 20-50 ms each time, and refreshes meanwhile drew their
    // pictures ahead too late. None of that composition is seen (the direct window covers all of
    // it). Held, the widgets over the picture are not painted and so tell of no changes: the
    // overlay is drawn again from them, kOverlayInterval apart at most, while they are up. The
    // window repaints once let go (a pause, pictures no longer going the direct way).
    bool windowRepaintsHeld_ = false;
    double overlayDrawnAt_ = 0;  // when drawOverlay last ran (platform::mediaClockSeconds)
    int64_t overlayDrawings_ = 0;
};

}  // namespace zv

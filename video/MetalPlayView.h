#pragma once
// The video output: a GL view that, once per display refresh, asks its render source for the
// video frame that is due and shows it, keeping the last picture while nothing is due or while
// paused. Every frame takes the GPU path.
//
// Why a QOpenGLWidget: the player interface puts widgets (gradient masks, toolbar, centre
// button) over the picture, and only a widget that the widget stack composites can have sibling
// widgets on top of it; a native child window (createWindowContainer) always covers them. But
// that composition costs more than drawing the picture on a software rasteriser, so the pictures
// normally reach the screen through a native window laid over the view, with the widgets over
// the picture blended in (the direct presenter), and the widget itself is not repainted.
//
// The view is a shell over eight rooms, each with one job:
//   FramePacer       which picture goes on which refresh, the look ahead, the refresh phase;
//                    main thread.
//   PictureDrawer    draws a picture into a framebuffer, keeps the framebuffers drawn ahead,
//                    copies one into the widget; main thread, or the direct window's presenter
//                    thread while the main thread waits.
//   DirectPresenter  the direct window (DirectSurface, with its presenter thread that swaps a
//                    picture drawn ahead at its refresh) and the choice between it and the
//                    widget; main thread.
//   WidgetOverlay    captures the widgets over the picture for the direct window to blend, and
//                    holds the window's repaints back while playing directly; main thread,
//                    watching the whole application's widget events.
//   SubtitleOverlay  renders the subtitles due at each picture shown (or drawn ahead for the
//                    direct window) into a texture; the direct window blends it under the
//                    widgets, the widget's painting over its picture (OverlayBlender, the same
//                    blend), so subtitles look alike on both ways; main thread.
//   SubtitleTiming   the picture time the subtitles are rendered for, the feed's version seen,
//                    the look for new ones while paused, a still's subtitles; main thread.
//   SphereDrag       the 360° input: a drag turns where the view looks; main thread.
//   PresentCounts    the pictures taken and put on screen, for tests and benchmarks; main
//                    thread.
// The shell owns the refresh tick (platform::DisplayLink, main thread) and ties them together:
// at each refresh it shows the picture drawn ahead for it (or, unforeseen, the one due now) and
// draws ahead the picture due at a following refresh.
#include <QImage>
#include <QMetaObject>
#include <QOpenGLWidget>
#include <QTimer>
#include <memory>
#include <optional>
#include <utility>

#include "engine/model/BufferProtocol.h"
#include "engine/model/ContentMode.h"
#include "engine/model/FrameOutput.h"
#include "engine/model/OrvOptions.h"
#include "engine/model/PictureLayout.h"
#include "platform/gpu/DisplayLink.h"
#include "video/DirectPresenter.h"
#include "video/FramePacer.h"
#include "video/OverlayBlender.h"
#include "video/Picture.h"
#include "video/PictureDrawer.h"
#include "video/PresentCounts.h"
#include "video/SphereDrag.h"
#include "video/SphereView.h"
#include "video/SubtitleOverlay.h"
#include "video/SubtitleTiming.h"
#include "video/WidgetOverlay.h"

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
    const std::shared_ptr<BufferProtocol>& pixelBuffer() const { return shown_.pixelBuffer; }
    // The picture shown, drawn the way the screen shows it (tone-mapped, turned, in the display
    // mode) at the film's own size rather than the view's, with nothing over it; with
    // `withSubtitles` the subtitles shown now drawn over it for that size. Null without a
    // picture or without GL.
    QImage grabPicture(bool withSubtitles);

    // The drawable's size in pixels; the picture is laid into the view by the content mode.
    std::pair<double, double> drawableSize() const { return shown_.drawableSize; }
    void setDrawableSize(std::pair<double, double> size);

    // Stretch, fit, fill and centre lay the picture out; other modes are kept but leave the
    // layout as it was.
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);

    // The bounds rotation the player applies for rotated video, in degrees (counter-clockwise
    // positive, so -90 shows the picture turned a quarter clockwise).
    double boundsRotation() const { return boundsRotation_; }
    void setBoundsRotation(double degrees);
    void rotateByAngle(double degrees) { setBoundsRotation(boundsRotation_ + degrees); }

    // --- looking around, in the sphere and VR display modes ---
    // How the film lays its picture out (the player, when it opens).
    PictureLayout pictureLayout() const { return pictureLayout_; }
    void setPictureLayout(PictureLayout layout);
    // Where the view looks; a drag turns it, + and - (this window's keys) change its field of
    // view. Kept across films and display modes.
    const SphereView& sphereView() const { return sphereView_; }
    void setSphereView(const SphereView& view);
    // The options' display mode changed: the drawable follows it and the picture is drawn again.
    void displayModeChanged();
    // Whether the view is in a sphere or VR mode (where drags and zooming apply).
    bool looksAround() const;
    // Brings the sphere `steps` closer (negative: farther) while looking around; false (and
    // nothing changes) in the flat mode.
    bool zoomSphere(int steps);

    // One display refresh. Public so that tests and benchmarks can drive refreshes themselves.
    void drawFrame();

    // See PictureDrawer::contentRect.
    static platform::Rect contentRect(ContentMode mode, std::pair<double, double> drawable,
                                      int viewWidth, int viewHeight,
                                      double boundsRotationDegrees = 0) {
        return PictureDrawer::contentRect(mode, drawable, viewWidth, viewHeight,
                                          boundsRotationDegrees);
    }
    // The drawable size the GPU path wants for a picture (display mode, wanted aspect, pixel
    // aspect).
    static std::pair<double, double> drawableSizeFor(const BufferProtocol& picture,
                                                     OrvOptions& options,
                                                     std::pair<double, double> screenSize) {
        return PictureDrawer::drawableSizeFor(picture, options, screenSize);
    }

    // Whether pictures may skip the widget stack (see DirectPresenter::enabledByDefault).
    void setDirectPresentation(bool enabled);
    // True while the pictures go to the screen through the direct window.
    bool isPresentingDirectly() const { return presenter_.isPresenting(); }
    // Pictures that went the direct way, for tests and benchmarks.
    int64_t directPresents() const { return presenter_.presents(); }

    // The subtitles shown over the picture (the player's media source feeds them); null: none.
    void setSubtitleFeed(std::shared_ptr<SubtitleFeed> feed);
    // Shown or hidden by the user (hidden keeps the track chosen).
    void setSubtitlesVisible(bool visible);
    bool subtitlesVisible() const { return subtitles_.isVisible(); }
    // How far up from the view's bottom the controls reach while they show (view pixels, 0
    // when hidden): subtitles over that part of the picture move up above them.
    void setSubtitleBottomInset(int pixels);
    // Renders the subtitles again for the picture shown (the delay or the track changed) and,
    // while paused, shows them at once.
    void refreshSubtitles();
    // The subtitle overlay's rectangles in view pixels (empty: none shown); for tests.
    std::vector<QRect> subtitleRects() const { return subtitleTiming_.rects(devicePixelRatioF()); }

    // Refreshes that produced a new picture and paintings that drew one; for benchmarks.
    int64_t framesShown() const { return counts_.framesShown; }
    int64_t framesDrawn() const { return counts_.framesDrawn; }
    // Pictures the renderer drew from their planes (a painting may copy a picture drawn before);
    // for tests and benchmarks.
    int64_t picturesDrawn() const { return drawer_.picturesDrawn(); }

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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::optional<Picture> pictureOf(std::shared_ptr<MEFrame> frame);
    void showPicture(OutputRenderSourceDelegate& source, Picture picture, Drawing drawing,
                     double refresh);
    // Takes the next frame from the source and draws it ahead. From a refresh it waits while
    // the picture just shown is still to be painted by the widget.
    void lookAhead(bool fromRefresh);
    void drawAhead(FramePacer::Ahead& ahead);
    // The picture drawn ahead into the direct window, once the window swapped it to the screen
    // by itself: taken as the picture shown (its refresh's tick then has nothing left to do).
    // Its swap must not be pending (cancelSwap), or the swap could come just after the look.
    void takeSwappedAhead();
    // The direct window lost its picture (exposed again, resized): the newest picture on screen
    // is presented again, and the one drawn ahead still goes out at its refresh.
    void presentAgain();
    void forgetDrawingsAhead();
    double clockAt(const OutputRenderSourceDelegate& source, double refresh) const;
    std::pair<int, int> framebufferSize() const;
    DrawnInto aheadIn() const;
    // Shows the current picture again: directly, or by repainting the widget.
    void repaintPicture();
    bool presentDirectly();
    void updatePresentationPath();
    // Captures the widgets over the picture into the overlay.
    void captureOverlay();
    // Shows an overlay change while no refresh will: paused.
    void scheduleOverlayPresent();
    // The window's repaints are held while playing directly over all of it (WidgetOverlay).
    bool holdsWindowRepaints() const;
    void updateWindowRepaintHold() { overlay_.setRepaintsHeld(holdsWindowRepaints()); }
    // Brings the subtitles to the picture of time `seconds` and layout size `drawableSize`; true
    // when they changed.
    bool updateSubtitles(double seconds, std::pair<double, double> drawableSize);
    double subtitleDelay() const { return options_ ? options_->subtitleDelay.load() : 0; }
    // Another look at the picture (its layout or drawing changed): drawn again.
    void redrawPicture();

    std::shared_ptr<OrvOptions> options_;
    // A main-thread copy of the render source, so the refresh tick needs no lock.
    std::weak_ptr<OutputRenderSourceDelegate> mainRenderSource_;
    platform::DisplayLink displayLink_;
    ContentMode contentMode_ = ContentMode::scaleToFill;
    double boundsRotation_ = 0;
    PictureLayout pictureLayout_;
    SphereView sphereView_;
    SphereDrag sphereDrag_;
    FramePacer pacer_;
    PictureDrawer drawer_;
    WidgetOverlay overlay_;
    SubtitleOverlay subtitles_;
    // Blends the subtitles over the picture when the widget shows it (the view's context).
    OverlayBlender subtitleBlender_;
    DirectPresenter presenter_;
    SubtitleTiming subtitleTiming_;
    ShownPicture shown_;
    PresentCounts counts_;
    QMetaObject::Connection contextConnection_;
    bool overlayPresentQueued_ = false;
};

}  // namespace zv

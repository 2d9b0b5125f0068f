#pragma once
// The direct way to the screen: a native GL window (DirectSurface) laid over the video view, so
// the pictures skip Qt's composition of the window, which on a software rasteriser costs more
// than the picture itself and makes the pacing uneven. The presenter owns that window, chooses
// between it and the widget for what lies over the picture now (widgets that can be captured go
// into the overlay it blends; one that cannot sends the pictures back through the widget), draws
// pictures straight into the window's back buffer and presents the shown picture there.
//
// Threads: the main thread. The window's GL work runs on its presenter thread while the main
// thread waits for it (DirectSurface), so the picture drawer it calls runs there, with the main
// thread waiting.
#include <QObject>
#include <QOpenGLWidget>
#include <QPointer>
#include <cstdint>
#include <optional>

#include "engine/model/OrvOptions.h"
#include "video/DirectSurface.h"
#include "video/Picture.h"
#include "video/PictureDrawer.h"
#include "video/SubtitleOverlay.h"
#include "video/WidgetOverlay.h"

namespace zv {

class DirectPresenter : public QObject {
    Q_OBJECT
  public:
    // `view`, `drawer` and `overlay` are the view's and outlive this.
    DirectPresenter(QOpenGLWidget& view, PictureDrawer& drawer, WidgetOverlay& overlay);
    ~DirectPresenter() override;

    // Whether pictures may skip the widget stack. On by default on X11 only (the one place that
    // tells X11 from Wayland for the picture; see there); the environment variable
    // ZV_DIRECT_PRESENT=0 turns it off for comparisons.
    static bool enabledByDefault();
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // True while the pictures go to the screen through the window.
    bool isPresenting() const;
    // Pictures that went the direct way.
    int64_t presents() const;

    // Chooses between the window and the widget for what is on screen now, and places the window
    // over the view. True when the widgets over the picture changed.
    bool choosePath();

    // Draws a picture into the window's back buffer with the overlay over it, without waiting for
    // the drawing; the window's number for it, 0 when nothing was drawn. With `swapAt` the window
    // swaps it then by itself.
    uint64_t drawIntoWindow(const BufferProtocol* pixelBuffer,
                            std::pair<double, double> drawableSize, const OrvOptions* options,
                            std::optional<double> swapAt = std::nullopt);
    // Shows the shown picture in the window: swaps it when it waits in the back buffer, draws it
    // there when new, or copies it from a framebuffer that keeps it (an overlay change, an
    // expose). `aheadIn`: where the picture drawn ahead lies, which must not be drawn over. False
    // when it could not; the widget shows it then.
    bool presentShown(ShownPicture& shown, DrawnInto aheadIn, const OrvOptions* options);

    // The window's scheduled swap, and what it swapped.
    void cancelSwap();
    bool hasSwapped(uint64_t drawing) const;
    // Waits for the window's last drawing: textures shared with the view's context (the plane
    // textures, the overlay) may be written only then.
    void waitForDrawing();

    // The view's context is going or changed: the window goes with it (a new context shares
    // nothing with the window's).
    void drop();
    // The view was hidden.
    void hide();
    // Whether the window was made (it follows the view once it is).
    bool hasWindow() const { return container_ != nullptr; }
    // The subtitles blended under the widgets; the view's, outliving this.
    void setSubtitles(const SubtitleOverlay* subtitles) { subtitles_ = subtitles; }

  signals:
    // The window was exposed or resized: the picture has to be presented again.
    void needsPicture();
    // GL cannot present there: the widget shows the pictures from now on.
    void gaveUp();

  private:
    // The shown picture drawn into a framebuffer of the drawer, drawn now unless it is there
    // already; null when GL cannot.
    const platform::RenderTarget* keptPicture(ShownPicture& shown, DrawnInto aheadIn, int width,
                                              int height, const OrvOptions* options);
    std::pair<int, int> framebufferSize() const;
    // What is blended over the picture now: the widgets over the subtitles; null for nothing.
    const DirectSurface::Overlay* overlays();

    QOpenGLWidget& view_;
    const SubtitleOverlay* subtitles_ = nullptr;
    DirectSurface::Overlay combined_;  // the widgets' overlay with the subtitles under it
    PictureDrawer& drawer_;
    WidgetOverlay& overlay_;
    bool enabled_ = false;
    // A sibling widget of the view, so that it can lie over it; made when first wanted.
    QPointer<QWidget> container_;
    QPointer<DirectSurface> surface_;  // owned by the container
};

}  // namespace zv

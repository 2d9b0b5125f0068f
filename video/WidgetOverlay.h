#pragma once
// The widgets over the picture, as the direct window shows them. No widget can be drawn over a
// native window, so the widgets stacked above the video view (the player's controls, badges) are
// found here, captured into an image of the view's pixel size, compared with what was sent last,
// and the changed pixels uploaded into a texture that the direct window blends over the picture
// inside their rectangles.
//
// It watches the whole application (an event filter on the application object, installed while
// watching): a widget anywhere in the view's window that is shown, hidden, moved, resized or
// restacked can come over the picture or leave it, and one that paints changes the overlay. And
// it holds back the repaints of the view's whole window while pictures play the direct way over
// all of it (see repaintsHeld_). It never takes an event other than a held-back repaint request,
// and never a key.
//
// Threads: the main thread only. The texture belongs to the view's context; capture() makes that
// current and leaves it, so the upload is flushed before the direct window's context reads it.
#include <QImage>
#include <QObject>
#include <QOpenGLWidget>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "video/DirectSurface.h"
#include "video/OverlayTexture.h"

namespace zv {

class WidgetOverlay : public QObject {
    Q_OBJECT
  public:
    // `view`: the video view whose picture the widgets lie over; it outlives this.
    explicit WidgetOverlay(QOpenGLWidget& view);
    ~WidgetOverlay() override;

    // Watching the application's widgets on or off.
    void setWatching(bool watching);
    // A widget of the window that is never part of the overlay (the direct window's container).
    void setIgnored(QWidget* widget) { ignored_ = widget; }

    // The visible widgets stacked above the view that cover part of it, bottom to top.
    std::vector<QWidget*> widgetsOver() const;
    // Whether all of these widgets can be captured into an image (a native window or a GL
    // widget cannot).
    static bool canCapture(const std::vector<QWidget*>& widgets);
    // The widgets the overlay shows from now on; true when they changed.
    bool setWidgets(const std::vector<QWidget*>& widgets);
    void clearWidgets() { widgets_.clear(); }
    bool hasWidgets() const { return !widgets_.empty(); }

    // Captures the widgets into the image and uploads what changed. `beforeUpload` runs before
    // the texture is written (the direct window's last drawing may still blend it).
    void capture(const std::function<void()>& beforeUpload);
    // The overlay as last captured; null when nothing lies over the picture.
    const DirectSurface::Overlay* overlay() const {
        return overlay_.rects.empty() ? nullptr : &overlay_;
    }
    // Drops the texture; the view's context is current, or gone.
    void dropTexture();

    // A widget changed since the last capture.
    void markDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    // Counts the captures that changed something.
    uint64_t version() const { return version_; }
    // The screen shows the overlay of this version.
    void noteOnScreen(uint64_t version) { onScreen_ = version; }
    // The screen does not show the widgets over the picture as they are now.
    bool isStale() const { return dirty_ || onScreen_ != version_; }
    // When capture() last ran (platform::mediaClockSeconds).
    double capturedAt() const { return capturedAt_; }

    // Holding the window's repaints back, or letting them go (the window then repaints what
    // changed meanwhile).
    void setRepaintsHeld(bool held);
    bool repaintsHeld() const { return repaintsHeld_; }
    // Asked at each of the window's repaint requests: whether they are to be held now.
    void setHoldWanted(std::function<bool()> wanted) { holdWanted_ = std::move(wanted); }

  signals:
    // A widget of the window was shown, hidden, moved, resized or restacked.
    void placementChanged();
    // A widget of the overlay, or a part of one, painted.
    void widgetPainted();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Posts the window a request to repaint (one held back is not asked for again by Qt).
    void askWindowToRepaint();
    // Whether the captured rectangles hold exactly what was sent to the texture last.
    bool sameAsSent(const std::vector<QRect>& previousRects) const;

    QOpenGLWidget& view_;
    QPointer<QWidget> ignored_;
    bool watching_ = false;
    std::vector<QPointer<QWidget>> widgets_;
    QImage image_;
    // The pixels of overlay_.rects as last sent to texture_, row after row.
    std::vector<uint8_t> sentBytes_;
    OverlayTexture texture_;
    DirectSurface::Overlay overlay_;
    bool dirty_ = false;
    uint64_t version_ = 0;
    uint64_t onScreen_ = 0;
    bool capturing_ = false;  // inside capture(): the paints it causes are not changes
    double capturedAt_ = 0;
    // The window's repaints are held back (its requests to repaint taken from the event queue)
    // while pictures play the direct way over the whole window. With a GL widget (the view) in
    // it, Qt composes the whole window with GL for every widget change and swaps it: twice a
    // second for the time and the slider, and for hovers under a moving pointer. On a software
    // rasteriser that held the main thread 20-50 ms each time, and refreshes meanwhile drew their
    // pictures ahead too late. None of that composition is seen (the direct window covers all of
    // it). Held, the widgets over the picture are not painted and so tell of no changes: the view
    // captures them again on a beat instead, while they are up. The window repaints once let go.
    bool repaintsHeld_ = false;
    std::function<bool()> holdWanted_;
};

}  // namespace zv

#pragma once
// Draws a picture into a framebuffer: laid into the view's pixel size by the content mode and
// the bounds rotation, through MetalRender (black where there is no picture). It also keeps the
// two framebuffers a picture is drawn into ahead of its refresh on the widget path, and copies
// one of them into the widget's own framebuffer when the widget paints.
//
// Threads: the main thread with the view's context current, or the direct window's presenter
// thread with that window's context current while the main thread waits for it (a picture drawn
// straight into the window's back buffer). Never both at once, so nothing here is locked.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/model/BufferProtocol.h"
#include "engine/model/ContentMode.h"
#include "engine/model/OrvOptions.h"
#include "platform/gpu/Drawable.h"
#include "platform/gpu/RenderTarget.h"
#include "video/MetalRender.h"
#include "video/Picture.h"
#include "video/SphereView.h"

namespace zv {

class PictureDrawer {
  public:
    // How pictures are laid out: a content mode that maps to a layout (stretch, fit, fill,
    // centre; others leave the layout as it was) and the bounds rotation in degrees.
    void setContentMode(ContentMode mode);
    void setBoundsRotation(double degrees) { boundsRotation_ = degrees; }
    // Where the sphere models look, and how the film packs its eyes (honoured when the options
    // say each eye sees its own half).
    void setSphereView(const SphereView& view) { sphereView_ = view; }
    void setPictureLayout(PictureLayout layout) { pictureLayout_ = layout; }

    // Lays the picture out in a framebuffer of fbWidth x fbHeight pixels and draws it; without a
    // picture (or options) clears it black. `wait`: returns once it is drawn (see
    // platform::Drawable::waitUntilDrawn). True when a picture was drawn.
    bool draw(uint32_t framebuffer, const BufferProtocol* pixelBuffer,
              std::pair<double, double> drawableSize, int fbWidth, int fbHeight,
              const OrvOptions* options, bool wait = true);

    // The picture drawn into a framebuffer of its own, width x height, read back (RGB32); null
    // when GL cannot. The context is current.
    QImage drawStill(const BufferProtocol* pixelBuffer, std::pair<double, double> drawableSize,
                     int width, int height, const OrvOptions* options);

    // Paints `shown` into `framebuffer` (the widget's own) of fbWidth x fbHeight: a copy of the
    // framebuffer it was drawn ahead into, or drawn now. True when a picture went in.
    bool paint(const ShownPicture& shown, uint32_t framebuffer, int fbWidth, int fbHeight,
               const OrvOptions* options);
    // Draws `picture` ahead into the framebuffer that is not `shownIn`; where it went, or
    // nothing when GL could not. The context is current.
    DrawnInto drawAhead(const Picture& picture, DrawnInto shownIn, int fbWidth, int fbHeight,
                        const OrvOptions* options);

    // The framebuffer `into` (firstFramebuffer or secondFramebuffer) at this size, made or made
    // again when needed; null when GL cannot.
    platform::RenderTarget* framebuffer(DrawnInto into, int width, int height);
    // The framebuffer `into` when it exists at this size; null otherwise.
    const platform::RenderTarget* framebufferAt(DrawnInto into, int width, int height) const;
    // Copies a framebuffer one to one into `framebuffer` (the widget's own).
    static void copy(const platform::RenderTarget& from, uint32_t framebuffer);
    // Drops both framebuffers; the view's context is current, or gone.
    void dropFramebuffers();

    // Pictures drawn from their planes so far (copies of a framebuffer are not counted); for
    // tests and benchmarks. Read on the main thread, which the drawing thread hands back to.
    int64_t picturesDrawn() const { return picturesDrawn_; }

    // Where the drawable lands in a view of width x height for the mode (origin bottom-left, as
    // GL has it). `drawable` is the picture's own size; turned a quarter (boundsRotationDegrees
    // 90 or 270, either sign) it is laid out by its turned shape and keeps that shape even when
    // stretching, since the turn is drawn inside this rectangle and a stretched rectangle would
    // squeeze the turned picture. Plain arithmetic.
    static platform::Rect contentRect(ContentMode mode, std::pair<double, double> drawable,
                                      int viewWidth, int viewHeight,
                                      double boundsRotationDegrees = 0);
    // contentRect with the origin top-left (as overlays have it), for a flat picture; the whole
    // view for the sphere and VR modes (`flat` false).
    static QRect shownRect(ContentMode mode, std::pair<double, double> drawable, int viewWidth,
                           int viewHeight, double boundsRotationDegrees, bool flat);

    // The drawable size the GPU path wants for a picture (display mode, wanted aspect, pixel
    // aspect).
    static std::pair<double, double> drawableSizeFor(const BufferProtocol& picture,
                                                     OrvOptions& options,
                                                     std::pair<double, double> screenSize);

  private:
    MetalRender render_;
    platform::Drawable drawable_;
    ContentMode layoutMode_ = ContentMode::scaleToFill;  // the last mode that maps to a layout
    double boundsRotation_ = 0;
    SphereView sphereView_;
    PictureLayout pictureLayout_;
    std::unique_ptr<platform::RenderTarget> framebuffers_[2];
    int64_t picturesDrawn_ = 0;
};

}  // namespace zv

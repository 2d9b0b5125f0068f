#include "video/PictureDrawer.h"

#include <algorithm>
#include <cmath>

#include "platform/gpu/GLFunctions.h"

namespace zv {

namespace {
int indexOf(DrawnInto into) { return into == DrawnInto::secondFramebuffer ? 1 : 0; }

bool isLayout(ContentMode mode) {
    return mode == ContentMode::scaleToFill || mode == ContentMode::scaleAspectFit ||
           mode == ContentMode::scaleAspectFill || mode == ContentMode::center;
}
}  // namespace

void PictureDrawer::setContentMode(ContentMode mode) {
    if (isLayout(mode)) layoutMode_ = mode;
}

platform::Rect PictureDrawer::contentRect(ContentMode mode, std::pair<double, double> drawable,
                                          int viewWidth, int viewHeight,
                                          double boundsRotationDegrees) {
    auto [dw, dh] = drawable;
    // The turn is drawn inside the rectangle, so a picture turned a quarter is laid out by its
    // turned shape, and kept in that shape even when stretching: stretched to a view of another
    // shape the turned picture would be squeezed across.
    if (std::abs(std::fmod(boundsRotationDegrees, 180.0)) == 90.0) {
        std::swap(dw, dh);
        if (mode == ContentMode::scaleToFill) mode = ContentMode::scaleAspectFit;
    }
    if (mode == ContentMode::scaleToFill || dw <= 0 || dh <= 0 || !std::isfinite(dw) ||
        !std::isfinite(dh))
        return {0, 0, viewWidth, viewHeight};
    double scale = 1;  // centre: the drawable's pixels one to one
    if (mode == ContentMode::scaleAspectFit) scale = std::min(viewWidth / dw, viewHeight / dh);
    if (mode == ContentMode::scaleAspectFill) scale = std::max(viewWidth / dw, viewHeight / dh);
    const int w = int(std::lround(dw * scale));
    const int h = int(std::lround(dh * scale));
    return {(viewWidth - w) / 2, (viewHeight - h) / 2, w, h};
}

bool PictureDrawer::draw(uint32_t framebuffer, const BufferProtocol* pixelBuffer,
                         std::pair<double, double> drawableSize, int fbWidth, int fbHeight,
                         const OrvOptions* options, bool wait) {
    drawable_.framebuffer = framebuffer;
    drawable_.waitUntilDrawn = wait;
    drawable_.width = drawableSize.first;
    drawable_.height = drawableSize.second;
    if (drawable_.width <= 0 || drawable_.height <= 0) {
        drawable_.width = fbWidth;
        drawable_.height = fbHeight;
    }
    drawable_.boundsRotationDegrees = boundsRotation_;
    const bool plane = options && options->display.load() == DisplayEnum::plane;
    drawable_.viewport = contentRect(layoutMode_, {drawable_.width, drawable_.height}, fbWidth,
                                     fbHeight, plane ? boundsRotation_ : 0);
    auto* gl = platform::currentGL();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, fbWidth, fbHeight);
    // The renderer fills the picture's planes into textures before it clears and draws: a
    // clear here first would begin the drawing, and a software rasteriser then has to finish
    // that clear before it lets a plane texture of the last picture be written again.
    bool drawn = false;
    if (pixelBuffer && options) {
        drawable_.colorFormat = pixelBuffer->bitDepth() > 8 ? platform::ColorFormat::bgr10a2Unorm
                                                            : platform::ColorFormat::bgra8Unorm;
        SphereView view = sphereView_;
        view.stereo = options->stereoPerEye.load() ? pictureLayout_.stereo : StereoLayout::mono;
        drawn = render_.draw(*pixelBuffer, options->display.load(), drawable_, view);
        if (drawn) ++picturesDrawn_;
    }
    if (!drawn) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glViewport(0, 0, fbWidth, fbHeight);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
    return drawn;
}

platform::RenderTarget* PictureDrawer::framebuffer(DrawnInto into, int width, int height) {
    auto& target = framebuffers_[indexOf(into)];
    if (!target || target->width() != width || target->height() != height)
        target = platform::RenderTarget::make(width, height, platform::ColorFormat::bgra8Unorm);
    return target.get();
}

const platform::RenderTarget* PictureDrawer::framebufferAt(DrawnInto into, int width,
                                                           int height) const {
    if (!isFramebuffer(into)) return nullptr;
    const auto* target = framebuffers_[indexOf(into)].get();
    return target && target->width() == width && target->height() == height ? target : nullptr;
}

void PictureDrawer::copy(const platform::RenderTarget& from, uint32_t framebuffer) {
    auto* gl = platform::currentGL();
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, from.framebuffer());
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    gl->glBlitFramebuffer(0, 0, from.width(), from.height(), 0, 0, from.width(), from.height(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void PictureDrawer::dropFramebuffers() {
    framebuffers_[0].reset();
    framebuffers_[1].reset();
}

QImage PictureDrawer::drawStill(const BufferProtocol* pixelBuffer,
                                std::pair<double, double> drawableSize, int width, int height,
                                const OrvOptions* options) {
    if (!platform::currentGL()) return {};
    // The framebuffer is the picture's size, so every content mode fills it exactly.
    auto target = platform::RenderTarget::make(width, height, platform::ColorFormat::bgra8Unorm);
    if (!target || !draw(target->framebuffer(), pixelBuffer, drawableSize, width, height, options))
        return {};
    std::vector<uint8_t> rgba = target->readRGBA();
    if (rgba.empty()) return {};
    return QImage(rgba.data(), width, height, width * 4, QImage::Format_RGBA8888)
        .convertToFormat(QImage::Format_RGB32);
}

std::pair<double, double> PictureDrawer::drawableSizeFor(const BufferProtocol& picture,
                                                         OrvOptions& options,
                                                         std::pair<double, double> screenSize) {
    if (options.display.load() != DisplayEnum::plane) return screenSize;
    const std::pair<double, double> size{double(picture.width()), double(picture.height())};
    const auto pixelAspect = picture.aspectRatio();
    // The options may want a display shape for a picture whose stream does not say what shape
    // its pixels are; one that says is shown as it says (a 4:3 film in square pixels is 4:3).
    if (!picture.declaresPixelAspect())
        if (auto wanted = options.displayAspectRatio(size, pixelAspect))
            return {size.first, wanted->second * size.first / wanted->first};
    return {size.first, size.second * pixelAspect.second / pixelAspect.first};
}

bool PictureDrawer::paint(const ShownPicture& shown, uint32_t framebuffer, int fbWidth,
                          int fbHeight, const OrvOptions* options) {
    if (const auto* drawn = framebufferAt(shown.drawing.into, fbWidth, fbHeight)) {
        copy(*drawn, framebuffer);
        return true;
    }
    return draw(framebuffer, shown.pixelBuffer.get(), shown.drawableSize, fbWidth, fbHeight,
                options);
}

DrawnInto PictureDrawer::drawAhead(const Picture& picture, DrawnInto shownIn, int fbWidth,
                                   int fbHeight, const OrvOptions* options) {
    if (!platform::currentGL()) return DrawnInto::nothing;
    const DrawnInto into = otherFramebuffer(shownIn);
    auto* target = framebuffer(into, fbWidth, fbHeight);
    if (!target || !draw(target->framebuffer(), picture.pixelBuffer.get(), picture.drawableSize,
                         fbWidth, fbHeight, options))
        return DrawnInto::nothing;
    return into;
}

QRect PictureDrawer::shownRect(ContentMode mode, std::pair<double, double> drawable, int viewWidth,
                               int viewHeight, double boundsRotationDegrees, bool flat) {
    if (!flat) return QRect(0, 0, viewWidth, viewHeight);
    // GL's rectangle (bottom-left origin) turned into the overlay's (top-left).
    const platform::Rect r =
        contentRect(mode, drawable, viewWidth, viewHeight, boundsRotationDegrees);
    return QRect(r.x, viewHeight - r.y - r.height, r.width, r.height);
}

}  // namespace zv

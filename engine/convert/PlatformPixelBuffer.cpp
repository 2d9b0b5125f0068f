/*
 * Answers the renderer's questions about a picture from one shared image buffer. Shape, colour and
 * light levels are read from the buffer's attachments on each call, so nothing is cached here and
 * a later change to the attachments shows at once. Textures come from the cache passed in, while
 * stills go through the software scaler. Apart from samePicture, the methods dereference the
 * buffer unchecked, so it must not be null.
 */
#include "engine/convert/PlatformPixelBuffer.h"

#include "engine/convert/PixelFormatTables.h"
#include "engine/convert/VideoSwresample.h"

namespace zv {

std::pair<double, double> PlatformPixelBuffer::aspectRatio() const {
    const auto& att = imageBuffer_->attachments();
    if (att.pixelAspectHorizontal && att.pixelAspectVertical && *att.pixelAspectHorizontal > 0 &&
        *att.pixelAspectVertical > 0)
        return {double(*att.pixelAspectHorizontal), double(*att.pixelAspectVertical)};
    return {1, 1};
}

// Tells a declared 1:1 from the (1, 1) that aspectRatio falls back to; both must keep the same
// test.
bool PlatformPixelBuffer::declaresPixelAspect() const {
    const auto& att = imageBuffer_->attachments();
    return att.pixelAspectHorizontal && att.pixelAspectVertical && *att.pixelAspectHorizontal > 0 &&
           *att.pixelAspectVertical > 0;
}

int PlatformPixelBuffer::planeCount() const {
    return imageBuffer_->isPlanar() ? imageBuffer_->planeCount() : 1;
}

bool PlatformPixelBuffer::isFullRangeVideo() const {
    return imageBuffer_->attachments().fullRangeVideo.value_or(true);
}

std::optional<std::string> PlatformPixelBuffer::yCbCrMatrix() const {
    return imageBuffer_->attachments().yCbCrMatrix;
}

std::optional<ColorAttachments> PlatformPixelBuffer::attachmentsDic() const {
    const auto& att = imageBuffer_->attachments();
    return ColorAttachments{att.colorPrimaries, att.transferFunction, att.yCbCrMatrix};
}

std::optional<ColorAttachments> PlatformPixelBuffer::displayColorSpace() const {
    auto colors = attachmentsDic();
    // attachmentsDic returns a value even when all three names are unset, so the dereference
    // holds; that empty case becomes none here.
    if (!colors->colorPrimaries && !colors->transferFunction && !colors->yCbCrMatrix)
        return std::nullopt;
    return colors;
}

LightLevels PlatformPixelBuffer::lightLevels() const {
    const auto& att = imageBuffer_->attachments();
    return {att.masteringPeakNits, att.contentPeakNits};
}

int PlatformPixelBuffer::planeWidth(int index) const {
    // Bounded by the stored planes, not by planeCount(), which reports 1 for any non-planar
    // buffer.
    if (index < 0 || index >= imageBuffer_->storedPlaneCount()) return 0;
    return imageBuffer_->plane(index).width;
}

int PlatformPixelBuffer::planeHeight(int index) const {
    if (index < 0 || index >= imageBuffer_->storedPlaneCount()) return 0;
    return imageBuffer_->plane(index).height;
}

std::vector<std::shared_ptr<GPUTexture>> PlatformPixelBuffer::makeTextures(
    TextureCacheProtocol& cache) const {
    return cache.textures(*imageBuffer_);
}

std::optional<StillImage> PlatformPixelBuffer::makeImage() const {
    const auto format = avPixelFormat(imageBuffer_->pixelFormat());
    if (!format) return std::nullopt;
    // Entries past the stored planes stay null with stride 0; the scaler call takes exactly four.
    const uint8_t* planes[4] = {};
    int lineSizes[4] = {};
    for (int i = 0; i < imageBuffer_->storedPlaneCount() && i < 4; ++i) {
        planes[i] = imageBuffer_->plane(i).data;
        lineSizes[i] = imageBuffer_->plane(i).bytesPerRow;
    }
    // Without attachments this reads as BT.601, full range.
    return VideoSwresample::makeImage(*format, width(), height(), planes, lineSizes,
                                      avColorSpace(yCbCrMatrix()), isFullRangeVideo());
}

bool PlatformPixelBuffer::samePicture(const BufferProtocol& other) const {
    if (&other == this) return true;
    const auto* image = dynamic_cast<const PlatformPixelBuffer*>(&other);
    // Wrappers with null buffers match only when they are the same object.
    return image && image->imageBuffer_ && imageBuffer_ &&
           (image->imageBuffer_ == imageBuffer_ || imageBuffer_->sameImage(*image->imageBuffer_));
}

}  // namespace zv

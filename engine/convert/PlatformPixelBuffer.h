#pragma once
// One of our pooled image buffers seen through BufferProtocol, the way the renderer reads every
// picture. Holding it keeps the image buffer out of its pool; the last holder sends it back.
#include <memory>

#include "engine/model/BufferProtocol.h"
#include "platform/image/ImageBuffer.h"

namespace zv {

class PlatformPixelBuffer final : public BufferProtocol {
  public:
    explicit PlatformPixelBuffer(std::shared_ptr<platform::ImageBuffer> imageBuffer)
        : imageBuffer_(std::move(imageBuffer)) {}

    const std::shared_ptr<platform::ImageBuffer>& imageBuffer() const { return imageBuffer_; }

    // (1, 1) unless both pixel-aspect entries are present and positive.
    std::pair<double, double> aspectRatio() const override;
    bool declaresPixelAspect() const override;
    int planeCount() const override;
    int width() const override { return imageBuffer_->width(); }
    int height() const override { return imageBuffer_->height(); }
    int bitDepth() const override { return imageBuffer_->bitDepth(); }
    // A buffer without a full-range attachment reads as full range.
    bool isFullRangeVideo() const override;
    std::optional<std::string> yCbCrMatrix() const override;
    std::optional<ColorAttachments> attachmentsDic() const override;
    std::optional<ColorAttachments> displayColorSpace() const override;
    LightLevels lightLevels() const override;
    int planeWidth(int index) const override;
    int planeHeight(int index) const override;
    std::vector<std::shared_ptr<GPUTexture>> makeTextures(
        TextureCacheProtocol& cache) const override;
    // RGB24 through the scaler, read with the buffer's own matrix and range attachments.
    std::optional<StillImage> makeImage() const override;
    bool samePicture(const BufferProtocol& other) const override;

  private:
    std::shared_ptr<platform::ImageBuffer> imageBuffer_;
};

}  // namespace zv

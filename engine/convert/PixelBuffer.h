#pragma once
// A picture copied into GPU-shared memory, for pictures no pooled image buffer can hold. Its plane
// memory comes from, and returns to, the shared ObjectPool under "VideoData". Made on a decoder
// thread; read and released on the output threads.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/BufferProtocol.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

namespace zv {

class PixelBuffer final : public BufferProtocol {
  public:
    static constexpr const char* kPoolKey = "VideoData";
    // Row pitch every plane is padded to. GL itself only needs rows aligned to the texel size
    // (at most 8 bytes here), but 64 bytes is what the strictest GPUs ask of linear textures and
    // DMA row pitches, is one cache line, and lets row copies run on aligned vector stores; it
    // costs at most 63 bytes a row.
    static constexpr int kMinimumLinearTextureAlignment = 64;

    // `source`, when given, is the decoded frame `picture` was scaled from: its side data (light
    // levels) is read there, since the scaler does not pass it on.
    explicit PixelBuffer(const AVFrame* picture, const AVFrame* source = nullptr);
    ~PixelBuffer() override;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    std::pair<double, double> aspectRatio() const override { return aspectRatio_; }
    bool declaresPixelAspect() const override { return declaresPixelAspect_; }
    int planeCount() const override { return planeCount_; }
    int width() const override { return width_; }
    int height() const override { return height_; }
    int bitDepth() const override { return bitDepth_; }
    bool isFullRangeVideo() const override { return isFullRangeVideo_; }
    std::optional<std::string> yCbCrMatrix() const override { return yCbCrMatrix_; }
    std::optional<ColorAttachments> attachmentsDic() const override { return attachmentsDic_; }
    std::optional<ColorAttachments> displayColorSpace() const override;
    LightLevels lightLevels() const override { return lightLevels_; }
    int planeWidth(int index) const override;
    int planeHeight(int index) const override;
    std::vector<std::shared_ptr<GPUTexture>> makeTextures(
        TextureCacheProtocol& cache) const override;
    std::optional<StillImage> makeImage() const override;
    bool samePicture(const BufferProtocol& other) const override;

    AVPixelFormat format() const { return format_; }
    const std::optional<std::string>& colorPrimaries() const { return colorPrimaries_; }
    const std::optional<std::string>& transferFunction() const { return transferFunction_; }
    const std::vector<GPUPixelFormat>& formats() const { return formats_; }
    const std::vector<int>& widths() const { return widths_; }
    const std::vector<int>& heights() const { return heights_; }
    const std::vector<int>& lineSize() const { return lineSize_; }
    const MTLBufferWrap& dataWrap() const { return *dataWrap_; }

  private:
    std::optional<ColorAttachments> attachmentsDic_;
    int bitDepth_ = 8;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    int width_ = 0;
    int height_ = 0;
    int planeCount_ = 1;
    bool isFullRangeVideo_ = false;
    std::optional<std::string> colorPrimaries_;
    std::optional<std::string> transferFunction_;
    std::optional<std::string> yCbCrMatrix_;
    std::pair<double, double> aspectRatio_{1, 1};
    bool declaresPixelAspect_ = false;
    LightLevels lightLevels_;
    std::vector<GPUPixelFormat> formats_;
    std::vector<int> widths_;
    std::vector<int> heights_;
    std::unique_ptr<MTLBufferWrap> dataWrap_;
    std::vector<int> lineSize_;
};

}  // namespace zv

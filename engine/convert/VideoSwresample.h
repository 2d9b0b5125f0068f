#pragma once
// Turns decoded pictures into something the renderer draws: pictures already in a layout our
// image buffers and renderer handle (3-plane 4:2:0 of 8, 10 or 12 bits, NV12, P010, BGRA) are
// handed on without a copy, as a view that holds a reference to the decoder's buffers (our pooled
// ones, PooledPictureAllocator); a picture without reference-counted buffers is copied once into
// a pooled ImageBuffer; everything else is scaled to NV12 (P010 above 8 bits) first. When no pool
// fits, the picture is copied into a PixelBuffer instead. Every handed-on picture carries the
// colour range, Y'CbCr matrix, primaries and transfer function of the pixels it actually holds.
//
// Used on its decoder's thread only; the pool and the PixelBuffers it makes may be released on
// any thread.
#include <memory>
#include <optional>

#include "engine/convert/Swresample.h"
#include "engine/model/BufferProtocol.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace zv {

namespace platform {
class ImageBufferPool;
}

class VideoSwresample final : public Swresample {
  public:
    // The decoders start with NV12 and forceTransfer off. forceTransfer converts every picture to
    // dstFormat, even one that could be copied as it is.
    explicit VideoSwresample(AVPixelFormat dstFormat = AV_PIX_FMT_NV12, bool forceTransfer = false);
    ~VideoSwresample() override;
    VideoSwresample(const VideoSwresample&) = delete;
    VideoSwresample& operator=(const VideoSwresample&) = delete;

    // A VideoVTBFrame; its picture is null only when no buffer could be had for it.
    ConvertResult convertFrame(const AVFrame* frame, Timebase timebase) override;
    void releaseConverter() override;

    // An RGB24 still of a picture, read with the given Y'CbCr matrix and range. Null when the
    // picture cannot be converted.
    static std::optional<StillImage> makeImage(AVPixelFormat format, int width, int height,
                                               const uint8_t* const planes[4],
                                               const int lineSizes[4], AVColorSpace matrix,
                                               bool fullRange);
    // A still image of packed RGB24 rows `lineSize` bytes apart, copied without their padding.
    static StillImage copyRGB24(const uint8_t* rows, int lineSize, int width, int height);

    AVPixelFormat dstFormat() const { return dstFormat_; }
    bool forceTransfer() const { return forceTransfer_; }
    bool isConverting() const { return imgConvertCtx_ && dstFrame_; }
    const std::shared_ptr<platform::ImageBufferPool>& pool() const { return pool_; }

    // Returned buffers a pool keeps for reuse: the output queue holds up to 8 pictures and the
    // view one or two more, so in steady state about that many circulate ...
    static constexpr int kMaximumIdleBuffers = 12;
    // ... but idle buffers never hold more than this (a 4K 10-bit picture is 25 MB).
    static constexpr size_t kMaximumIdleBytes = size_t(64) << 20;
    // Rows and planes of converted pictures start on 64-byte boundaries (cache line, SIMD loads).
    static constexpr int kPlaneAlignment = 64;

  private:
    // Scaler set-up for a new source format or size; false when no scaler could be made.
    bool setupScaler(AVPixelFormat format, int width, int height, int flags);
    // Video set-up before every conversion: scaler and pool for the frame's format and size.
    void setup(const AVFrame* frame);
    // Tells the scaler which matrix and range the source has and which the output gets.
    void applyColorDetails(const AVFrame* frame);
    void freeScaler();

    AVPixelFormat dstFormat_;
    SwsContext* imgConvertCtx_ = nullptr;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    int height_ = 0;
    int width_ = 0;
    bool forceTransfer_;
    std::shared_ptr<platform::ImageBufferPool> pool_;
    AVFrame* dstFrame_ = nullptr;

    // The colour description last given to the scaler, so it is only re-applied on a change.
    struct ColorDetails {
        AVColorSpace srcMatrix;
        bool srcFull;
        AVColorSpace dstMatrix;
        bool dstFull;
        friend bool operator==(const ColorDetails&, const ColorDetails&) = default;
    };
    std::optional<ColorDetails> appliedColor_;
};

}  // namespace zv

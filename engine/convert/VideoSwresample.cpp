#include "engine/convert/VideoSwresample.h"

#include <algorithm>
#include <cstring>

#include "engine/convert/PixelBuffer.h"
#include "engine/convert/PixelFormatTables.h"
#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/model/VideoVTBFrame.h"
#include "platform/image/ImageBufferPool.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zv {

namespace {

// Bicubic as the decoders always used; accurate rounding keeps the converted samples within a
// level of the exact value instead of the fast path's two or three.
constexpr int kScalerFlags = SWS_BICUBIC | SWS_ACCURATE_RND;
// Still images interpolate chroma for every pixel before the RGB step; the fast RGB output path
// shares one chroma sample between two pixels and is off by up to three levels.
constexpr int kStillImageFlags = kScalerFlags | SWS_FULL_CHR_H_INT;

// RGB sources become full-range BT.601 Y'CbCr: full range keeps all 256 levels, and BT.601 is what
// the renderer assumes should an attachment ever be lost on the way.
constexpr AVColorSpace kMatrixForRGBSources = AVCOL_SPC_SMPTE170M;

int roundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

// The scaler warns about the "J" formats; it gets their plain twin and the range separately.
AVPixelFormat scalerInputFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P:
            return AV_PIX_FMT_YUV411P;
        default:
            return format;
    }
}

bool isRGB(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

// The scaler's coefficient table for a matrix; anything it has no table for reads as BT.601.
const int* coefficients(AVColorSpace matrix) {
    switch (matrix) {
        case AVCOL_SPC_BT709:
        case AVCOL_SPC_FCC:
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
        case AVCOL_SPC_SMPTE240M:
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return sws_getCoefficients(int(matrix));
        default:
            return sws_getCoefficients(SWS_CS_DEFAULT);
    }
}

// Rows of plane `index` of a picture: chroma planes are subsampled vertically, luma, alpha and
// packed planes are not.
int planeRows(const AVPixFmtDescriptor* desc, int index, int height) {
    const bool chroma = desc->nb_components >= 3 && !(desc->flags & AV_PIX_FMT_FLAG_RGB) &&
                        (index == 1 || index == 2);
    return chroma ? AV_CEIL_RSHIFT(height, int(desc->log2_chroma_h)) : height;
}

void copyPlane(uint8_t* dst, int dstBytesPerRow, const uint8_t* src, int srcLineSize, int rows) {
    if (srcLineSize == dstBytesPerRow) {
        std::memcpy(dst, src, size_t(rows) * size_t(srcLineSize));
        return;
    }
    const size_t rowBytes = size_t(std::min(srcLineSize, dstBytesPerRow));
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * size_t(dstBytesPerRow), src + size_t(y) * size_t(srcLineSize),
                    rowBytes);
}

// The planes of a reference-counted picture, handed on as they are: the view holds its own
// reference to the frame's buffers (from our pool when the decoder took them from
// PooledPictureAllocator), so they stay untouched until the last holder lets go.
std::shared_ptr<platform::ImageBuffer> viewOf(const AVFrame* frame, uint32_t code) {
    if (!frame->buf[0]) return nullptr;
    const auto layout = platform::ImageBuffer::layoutOf(code);
    std::vector<platform::ImagePlane> planes;
    for (size_t i = 0; i < layout.size(); ++i) {
        if (!frame->data[i] || frame->linesize[i] <= 0) return nullptr;
        platform::ImagePlane p;
        p.width = AV_CEIL_RSHIFT(frame->width, layout[i].widthShift);
        p.height = AV_CEIL_RSHIFT(frame->height, layout[i].heightShift);
        p.bytesPerPixel = layout[i].bytesPerPixel;
        p.bytesPerRow = frame->linesize[i];
        p.data = frame->data[i];
        planes.push_back(p);
    }
    AVFrame* ref = av_frame_clone(frame);
    if (!ref) return nullptr;
    std::shared_ptr<const AVFrame> owner(ref, [](const AVFrame* f) {
        auto* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
    return platform::ImageBuffer::view(code, frame->width, frame->height, std::move(planes),
                                       std::move(owner));
}

// `source` is the decoded frame: its side data (light levels) does not pass the scaler.
void setColorAttachments(platform::ImageBuffer& image, const AVFrame* picture,
                         const AVFrame* source) {
    auto& att = image.attachments();
    const AVRational sar = picture->sample_aspect_ratio;
    // Left unset when the stream does not say: the picture is then (1, 1), and its display
    // shape may be guessed from its size.
    if (sar.num > 0 && sar.den > 0) {
        att.pixelAspectHorizontal = sar.num;
        att.pixelAspectVertical = sar.den;
    } else {
        att.pixelAspectHorizontal.reset();
        att.pixelAspectVertical.reset();
    }
    att.colorPrimaries = colorPrimariesName(picture->color_primaries);
    att.transferFunction = transferFunctionName(picture->color_trc);
    att.yCbCrMatrix = yCbCrMatrixName(picture->colorspace);
    att.fullRangeVideo = isFullRange(AVPixelFormat(picture->format), picture->color_range);
    const LightLevels levels = lightLevelsOf(source);
    att.masteringPeakNits = levels.masteringPeakNits;
    att.contentPeakNits = levels.contentPeakNits;
}

}  // namespace

VideoSwresample::VideoSwresample(AVPixelFormat dstFormat, bool forceTransfer)
    : dstFormat_(dstFormat), forceTransfer_(forceTransfer) {}

VideoSwresample::~VideoSwresample() { releaseConverter(); }

void VideoSwresample::freeScaler() {
    av_frame_free(&dstFrame_);
    sws_freeContext(imgConvertCtx_);
    imgConvertCtx_ = nullptr;
    appliedColor_.reset();
}

void VideoSwresample::releaseConverter() {
    freeScaler();
    pool_.reset();
}

bool VideoSwresample::setupScaler(AVPixelFormat format, int width, int height, int flags) {
    imgConvertCtx_ = sws_getContext(width, height, scalerInputFormat(format), width, height,
                                    dstFormat_, flags, nullptr, nullptr, nullptr);
    if (!imgConvertCtx_) return false;
    dstFrame_ = av_frame_alloc();
    if (dstFrame_) {
        dstFrame_->format = dstFormat_;
        dstFrame_->width = width;
        dstFrame_->height = height;
        if (av_frame_get_buffer(dstFrame_, kPlaneAlignment) == 0) return true;
    }
    freeScaler();
    return false;
}

void VideoSwresample::setup(const AVFrame* frame) {
    const auto format = AVPixelFormat(frame->format);
    if (format == format_ && frame->width == width_ && frame->height == height_) return;
    freeScaler();
    format_ = format;
    width_ = frame->width;
    height_ = frame->height;

    const std::optional<uint32_t> own = drawablePixelFormat(format);
    bool scale = true;
    if (!forceTransfer_) {
        if (own) {
            scale = false;
        } else {
            const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
            dstFormat_ = desc && desc->comp[0].depth > 8 ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12;
        }
    }
    const bool scaling = scale && setupScaler(format, width_, height_, kScalerFlags);

    // The pool holds what is handed on: the scaler's output when it runs, else the picture as it
    // came. A failed scaler drops any earlier pool, whose buffers would not fit this picture.
    const std::optional<uint32_t> poolFormat = scaling ? drawablePixelFormat(dstFormat_) : own;
    pool_.reset();
    if (poolFormat) {
        const int alignment = roundUp(std::max(frame->linesize[0], 1), kPlaneAlignment);
        const auto layout = platform::ImageBuffer::layout(*poolFormat, width_, height_, alignment);
        const size_t bytes = std::max<size_t>(platform::ImageBuffer::byteSize(layout), 1);
        const int idle = int(std::clamp<size_t>(kMaximumIdleBytes / bytes, 1, kMaximumIdleBuffers));
        pool_ = platform::ImageBufferPool::make(layout, idle);
    }
}

void VideoSwresample::applyColorDetails(const AVFrame* frame) {
    const auto format = AVPixelFormat(frame->format);
    ColorDetails details{};
    details.srcFull = isFullRange(format, frame->color_range);
    details.srcMatrix = frame->colorspace;
    if (isRGB(dstFormat_)) {
        details.dstMatrix = details.srcMatrix;
        details.dstFull = true;
    } else if (isRGB(format)) {
        details.dstMatrix = kMatrixForRGBSources;
        details.dstFull = true;
    } else {
        // Y'CbCr to Y'CbCr: matrix and range stay as they are, so only the layout changes.
        details.dstMatrix = details.srcMatrix;
        details.dstFull = details.srcFull;
    }
    if (appliedColor_ == details) return;
    sws_setColorspaceDetails(imgConvertCtx_, coefficients(details.srcMatrix), details.srcFull,
                             coefficients(details.dstMatrix), details.dstFull, 0, 1 << 16, 1 << 16);
    appliedColor_ = details;
}

ConvertResult VideoSwresample::convertFrame(const AVFrame* frame, Timebase timebase) {
    auto out = std::make_shared<VideoVTBFrame>(timebase);
    out->setDuration(frame->pkt_duration);
    out->setSize(frame->pkt_size);

    // Hardware surfaces are handed on by their decoder; a picture without a known format or a
    // size has nothing to show.
    if (frame->format < 0 || frame->format >= AV_PIX_FMT_NB || frame->width <= 0 ||
        frame->height <= 0)
        return {out, nullptr};
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return {out, nullptr};

    setup(frame);
    const AVFrame* picture = frame;
    if (isConverting()) {
        applyColorDetails(frame);
        const int rows = sws_scale(imgConvertCtx_, frame->data, frame->linesize, 0, height_,
                                   dstFrame_->data, dstFrame_->linesize);
        if (rows > 0) {
            dstFrame_->sample_aspect_ratio = frame->sample_aspect_ratio;
            dstFrame_->color_primaries = frame->color_primaries;
            dstFrame_->color_trc = frame->color_trc;
            dstFrame_->colorspace = appliedColor_->dstMatrix;
            dstFrame_->color_range = appliedColor_->dstFull ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
            picture = dstFrame_;
        }
    }

    const auto pictureFormat = AVPixelFormat(picture->format);
    const std::optional<uint32_t> code = drawablePixelFormat(pictureFormat);
    // A picture the renderer draws as it is goes on without a copy: the view shares the
    // decoder's buffers (our pooled ones when the decoder has PooledPictureAllocator).
    if (picture == frame && code && !forceTransfer_) {
        if (auto view = viewOf(frame, *code)) {
            setColorAttachments(*view, frame, frame);
            out->setCorePixelBuffer(std::make_shared<PlatformPixelBuffer>(std::move(view)));
            return {out, nullptr};
        }
    }
    const bool fitsPool = pool_ && code && *code == pool_->pixelFormat() &&
                          picture->width == pool_->width() && picture->height == pool_->height();
    if (!fitsPool) {
        out->setCorePixelBuffer(std::make_shared<PixelBuffer>(picture, frame));
        return {out, nullptr};
    }

    auto image = pool_->createBuffer();
    if (!image) return {out, nullptr};
    const AVPixFmtDescriptor* pictureDesc = av_pix_fmt_desc_get(pictureFormat);
    for (int i = 0; i < image->storedPlaneCount(); ++i) {
        if (!picture->data[i] || picture->linesize[i] <= 0) break;
        auto& plane = image->plane(i);
        const int rows = std::min(plane.height, planeRows(pictureDesc, i, picture->height));
        copyPlane(plane.data, plane.bytesPerRow, picture->data[i], picture->linesize[i], rows);
    }
    setColorAttachments(*image, picture, frame);
    out->setCorePixelBuffer(std::make_shared<PlatformPixelBuffer>(std::move(image)));
    return {out, nullptr};
}

std::optional<StillImage> VideoSwresample::makeImage(AVPixelFormat format, int width, int height,
                                                     const uint8_t* const planes[4],
                                                     const int lineSizes[4], AVColorSpace matrix,
                                                     bool fullRange) {
    if (width <= 0 || height <= 0) return std::nullopt;
    VideoSwresample converter(AV_PIX_FMT_RGB24, true);
    if (!converter.setupScaler(format, width, height, kStillImageFlags)) return std::nullopt;
    const int* table = coefficients(matrix);
    sws_setColorspaceDetails(converter.imgConvertCtx_, table, fullRange, table, 1, 0, 1 << 16,
                             1 << 16);
    AVFrame* rgb = converter.dstFrame_;
    if (sws_scale(converter.imgConvertCtx_, planes, lineSizes, 0, height, rgb->data,
                  rgb->linesize) <= 0)
        return std::nullopt;
    return copyRGB24(rgb->data[0], rgb->linesize[0], width, height);
}

StillImage VideoSwresample::copyRGB24(const uint8_t* rows, int lineSize, int width, int height) {
    StillImage image;
    image.width = width;
    image.height = height;
    image.bytesPerRow = width * 3;
    image.rgb.resize(size_t(image.bytesPerRow) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(image.rgb.data() + size_t(y) * size_t(image.bytesPerRow),
                    rows + size_t(y) * size_t(lineSize), size_t(image.bytesPerRow));
    return image;
}

}  // namespace zv

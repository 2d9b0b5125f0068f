/*
 * Copies a decoded picture, plane by plane, into pooled memory with padded rows, and keeps the
 * colour, range, aspect and light data that go with it. The constructor does this in a fixed
 * order: plane layout, then pitches and sizes, then the memory, then the copy, each step using the
 * one before. Afterwards the methods only read: the planes go to a texture cache, through
 * VideoSwresample for a still image, or into a byte comparison with another copy.
 */
#include "engine/convert/PixelBuffer.h"

#include <algorithm>
#include <cstring>

#include "engine/convert/PixelFormatTables.h"
#include "engine/convert/VideoSwresample.h"
#include "engine/model/ObjectPool.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zv {

namespace {
// Integer division drops the remainder, so adding multiple - 1 first lifts a partial step to the
// next one: 720 with 64 gives 783 / 64 = 12, then 768, while 1920 stays 1920.
int roundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }
}  // namespace

PixelBuffer::PixelBuffer(const AVFrame* picture, const AVFrame* source) {
    format_ = AVPixelFormat(picture->format);
    width_ = picture->width;
    height_ = picture->height;
    colorPrimaries_ = colorPrimariesName(picture->color_primaries);
    transferFunction_ = transferFunctionName(picture->color_trc);
    yCbCrMatrix_ = yCbCrMatrixName(picture->colorspace);
    attachmentsDic_ = ColorAttachments{colorPrimaries_, transferFunction_, yCbCrMatrix_};
    isFullRangeVideo_ = isFullRange(format_, picture->color_range);
    lightLevels_ = lightLevelsOf(source ? source : picture);
    const AVRational sar = picture->sample_aspect_ratio;
    // FFmpeg writes an unknown ratio as 0/1; aspectRatio_ then keeps its 1:1 default.
    declaresPixelAspect_ = sar.num > 0 && sar.den > 0;
    if (declaresPixelAspect_) aspectRatio_ = {double(sar.num), double(sar.den)};

    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format_);
    bitDepth_ = desc ? desc->comp[0].depth : 8;
    if (desc) {
        const int last = desc->nb_components - 1;
        // With two or three components the last one sits in the last plane: plane 1 for NV12 gives
        // 2, plane 2 for YUV420P gives 3. GRAY8 and BGRA go by their first component, in plane 0,
        // and give 1.
        planeCount_ = (desc->nb_components == 2 || desc->nb_components == 3)
                          ? 1 + desc->comp[last].plane
                          : 1 + desc->comp[0].plane;
    }
    // Chroma planes round up, so an odd-sized picture keeps its last column and row.
    const int chromaWidth = desc ? AV_CEIL_RSHIFT(width_, int(desc->log2_chroma_w)) : width_;
    const int chromaHeight = desc ? AV_CEIL_RSHIFT(height_, int(desc->log2_chroma_h)) : height_;
    if (planeCount_ == 2) {
        // Samples deeper than 8 bits occupy 16-bit words, so P010 takes r16 for luma and rg16 for
        // its interleaved chroma pairs.
        formats_ = bitDepth_ > 8 ? std::vector{GPUPixelFormat::r16Unorm, GPUPixelFormat::rg16Unorm}
                                 : std::vector{GPUPixelFormat::r8Unorm, GPUPixelFormat::rg8Unorm};
        widths_ = {width_, chromaWidth};
        heights_ = {height_, chromaHeight};
    } else if (planeCount_ == 3) {
        const auto f = bitDepth_ < 9 ? GPUPixelFormat::r8Unorm : GPUPixelFormat::r16Unorm;
        formats_ = {f, f, f};
        widths_ = {width_, chromaWidth, chromaWidth};
        heights_ = {height_, chromaHeight, chromaHeight};
    } else {
        planeCount_ = std::max(planeCount_, 1);
        formats_ = std::vector<GPUPixelFormat>(size_t(planeCount_), GPUPixelFormat::bgra8Unorm);
        widths_ = std::vector<int>(size_t(planeCount_), width_);
        heights_ = std::vector<int>(size_t(planeCount_), height_);
    }

    // A plane the picture lacks gets no memory; the copy below stops there.
    std::vector<int> sizes(size_t(planeCount_), 0);
    lineSize_.assign(size_t(planeCount_), 0);
    for (int i = 0; i < planeCount_ && i < AV_NUM_DATA_POINTERS; ++i) {
        // FFmpeg marks bottom-up rows with a negative line size. Such a plane, and those after it,
        // keep pitch and size 0.
        if (!picture->data[i] || picture->linesize[i] <= 0) break;
        lineSize_[size_t(i)] = roundUp(picture->linesize[i], kMinimumLinearTextureAlignment);
        sizes[size_t(i)] = lineSize_[size_t(i)] * heights_[size_t(i)];
    }
    dataWrap_ = ObjectPool::shared().object<MTLBufferWrap>(kPoolKey, [&sizes] {
        auto wrap = std::make_unique<MTLBufferWrap>();
        wrap->setSize(sizes);
        return wrap;
    });
    // A wrap reused from the pool may have been sized for another picture, so the sizes are set
    // whether or not the lambda above ran.
    dataWrap_->setSize(sizes);

    const auto& buffers = dataWrap_->data();
    for (int i = 0; i < planeCount_; ++i) {
        const size_t p = size_t(i);
        if (p >= buffers.size() || !buffers[p] || !picture->data[i]) break;
        const int srcLineSize = picture->linesize[i];
        const int dstLineSize = lineSize_[p];
        uint8_t* dst = buffers[p]->contents();
        if (srcLineSize == dstLineSize) {
            std::memcpy(dst, picture->data[i], size_t(heights_[p]) * size_t(dstLineSize));
        } else {
            // Pitches differ, so each row is placed on its own. The padded pitch is never below
            // the source's, so a whole source row fits; the up to 63 bytes after it are not
            // written and can hold anything, which is why samePicture compares pixel bytes only.
            for (int y = 0; y < heights_[p]; ++y)
                std::memcpy(dst + size_t(y) * size_t(dstLineSize),
                            picture->data[i] + size_t(y) * size_t(srcLineSize),
                            size_t(srcLineSize));
        }
    }
}

PixelBuffer::~PixelBuffer() {
    // The key must match the one used in the constructor, or later pictures would not find this
    // memory. Pointers obtained through dataWrap() must not be used after this.
    if (dataWrap_) ObjectPool::shared().comeback(std::move(dataWrap_), kPoolKey);
}

std::optional<ColorAttachments> PixelBuffer::displayColorSpace() const {
    // The constructor fills attachmentsDic_ even when no name is known, so the names are tested
    // too; a single known one is enough to return the set.
    if (!attachmentsDic_ || (!attachmentsDic_->colorPrimaries &&
                             !attachmentsDic_->transferFunction && !attachmentsDic_->yCbCrMatrix))
        return std::nullopt;
    return attachmentsDic_;
}

int PixelBuffer::planeWidth(int index) const {
    return index >= 0 && size_t(index) < widths_.size() ? widths_[size_t(index)] : 0;
}

int PixelBuffer::planeHeight(int index) const {
    return index >= 0 && size_t(index) < heights_.size() ? heights_[size_t(index)] : 0;
}

std::vector<std::shared_ptr<GPUTexture>> PixelBuffer::makeTextures(
    TextureCacheProtocol& cache) const {
    return cache.textures(formats_, widths_, heights_, dataWrap_->data(), lineSize_);
}

std::optional<StillImage> PixelBuffer::makeImage() const {
    const auto& buffers = dataWrap_->data();
    if (buffers.empty() || !buffers[0]) return std::nullopt;
    if (format_ == AV_PIX_FMT_RGB24)
        return VideoSwresample::copyRGB24(buffers[0]->contents(), lineSize_[0], width_, height_);
    // The scaler reads every plane of the format; a buffer that holds fewer cannot be shown.
    const int needed = av_pix_fmt_count_planes(format_);
    // The limit of 4 protects the arrays below. YUVA420P, for one, needs 4 planes while the
    // constructor counts 1 for it.
    if (needed <= 0 || needed > 4 || size_t(needed) > buffers.size()) return std::nullopt;
    const uint8_t* planes[4] = {};
    int lineSizes[4] = {};
    for (size_t i = 0; i < size_t(needed); ++i) {
        if (!buffers[i]) return std::nullopt;
        planes[i] = buffers[i]->contents();
        lineSizes[i] = lineSize_[i];
    }
    return VideoSwresample::makeImage(format_, width_, height_, planes, lineSizes,
                                      avColorSpace(yCbCrMatrix_), isFullRangeVideo_);
}

bool PixelBuffer::samePicture(const BufferProtocol& other) const {
    if (&other == this) return true;
    const auto* picture = dynamic_cast<const PixelBuffer*>(&other);
    // Cheap fields go first, before any pixels are read. Equal lineSize_ vectors also prove equal
    // plane counts, which the loop below relies on. Identical pixels whose padded pitches differ
    // count as different pictures.
    if (!picture || picture->format_ != format_ || picture->width_ != width_ ||
        picture->height_ != height_ || picture->lineSize_ != lineSize_ ||
        picture->heights_ != heights_ || picture->attachmentsDic_ != attachmentsDic_ ||
        picture->isFullRangeVideo_ != isFullRangeVideo_ || picture->aspectRatio_ != aspectRatio_ ||
        picture->lightLevels_ != lightLevels_)
        return false;
    const auto& mine = dataWrap_->data();
    const auto& theirs = picture->dataWrap_->data();
    for (size_t i = 0; i < lineSize_.size(); ++i) {
        const bool here = i < mine.size() && mine[i];
        const bool there = i < theirs.size() && theirs[i];
        if (here != there) return false;
        if (!here) continue;
        // The bytes of a row's pixels: what was copied in beyond them is the source's padding.
        const int rowBytes = av_image_get_linesize(format_, width_, int(i));
        // A row length that is unknown, or longer than the stored pitch, cannot be compared within
        // bounds, so it counts as a difference.
        if (rowBytes <= 0 || rowBytes > lineSize_[i]) return false;
        for (int y = 0; y < heights_[i]; ++y) {
            const size_t at = size_t(y) * size_t(lineSize_[i]);
            if (std::memcmp(mine[i]->contents() + at, theirs[i]->contents() + at,
                            size_t(rowBytes)) != 0)
                return false;
        }
    }
    return true;
}

}  // namespace zv

#include "platform/image/ImageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/image/FourCC.h"

namespace zv::platform {

namespace {
size_t roundUp(size_t v, size_t a) { return a == 0 ? v : (v + a - 1) / a * a; }
}  // namespace

std::vector<ImageBuffer::PlaneLayout> ImageBuffer::layoutOf(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelFormat420YpCbCr8Planar:
            return {{1, 0, 0}, {1, 1, 1}, {1, 1, 1}};
        case kPixelFormat420YpCbCr8BiPlanarVideoRange:
        case kPixelFormat420YpCbCr8BiPlanarFullRange:
            return {{1, 0, 0}, {2, 1, 1}};
        case kPixelFormat420YpCbCr10BiPlanarVideoRange:
        case kPixelFormat420YpCbCr10BiPlanarFullRange:
            return {{2, 0, 0}, {4, 1, 1}};
        case kPixelFormat32BGRA:
            return {{4, 0, 0}};
        default:
            return {};
    }
}

std::shared_ptr<ImageBuffer> ImageBuffer::make(uint32_t pixelFormat, int width, int height,
                                               int rowAlignment) {
    auto layout = layoutOf(pixelFormat);
    if (layout.empty() || width <= 0 || height <= 0) return nullptr;
    std::shared_ptr<ImageBuffer> buffer(new ImageBuffer());
    buffer->pixelFormat_ = pixelFormat;
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->planar_ = pixelFormat != kPixelFormat32BGRA;
    size_t total = 0;
    std::vector<size_t> offsets;
    for (const auto& l : layout) {
        ImagePlane p;
        // Chroma planes round up so an odd-sized picture keeps its last column and row.
        p.width = (width + (1 << l.widthShift) - 1) >> l.widthShift;
        p.height = (height + (1 << l.heightShift) - 1) >> l.heightShift;
        p.bytesPerPixel = l.bytesPerPixel;
        p.bytesPerRow = int(roundUp(size_t(p.width) * size_t(l.bytesPerPixel),
                                    size_t(rowAlignment > 0 ? rowAlignment : 1)));
        offsets.push_back(total);
        total += roundUp(size_t(p.bytesPerRow) * size_t(p.height), 64);
        buffer->planes_.push_back(p);
    }
    // Page-aligned so the GL layer can hand the memory to a pixel-unpack upload as it is.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* mem = nullptr;
    if (posix_memalign(&mem, page, roundUp(total, page)) != 0) return nullptr;
    buffer->memory_ = static_cast<uint8_t*>(mem);
    buffer->memorySize_ = total;
    for (size_t i = 0; i < buffer->planes_.size(); ++i)
        buffer->planes_[i].data = buffer->memory_ + offsets[i];
    return buffer;
}

ImageBuffer::~ImageBuffer() { std::free(memory_); }

int ImageBuffer::bitDepth() const {
    return (pixelFormat_ == kPixelFormat420YpCbCr10BiPlanarFullRange ||
            pixelFormat_ == kPixelFormat420YpCbCr10BiPlanarVideoRange)
               ? 10
               : 8;
}

}  // namespace zv::platform

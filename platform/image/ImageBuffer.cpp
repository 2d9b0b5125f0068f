/*
 * Lays out planar and packed pictures in one block of memory, and compares them. layoutOf is the
 * table the rest works from: layout turns it into row lengths and row counts, byteSize and
 * allocate place the planes one after another with the same rounding, and fits repeats the checks
 * allocate makes. A buffer either owns its block, which the destructor frees, or is a view whose
 * planes lie in memory that owner_ keeps alive.
 */
#include "platform/image/ImageBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/image/FourCC.h"

namespace zv::platform {

namespace {
// With v = 1921 and a = 64 this gives (1921 + 63) / 64 * 64 = 1984; an alignment of 0 leaves v as
// it is.
size_t roundUp(size_t v, size_t a) { return a == 0 ? v : (v + a - 1) / a * a; }
// Planes start on 64-byte boundaries inside a buffer.
constexpr size_t kPlaneStartAlignment = 64;
}  // namespace

std::vector<ImageBuffer::PlaneLayout> ImageBuffer::layoutOf(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelFormat420YpCbCr8Planar:
            return {{1, 0, 0}, {1, 1, 1}, {1, 1, 1}};
        case kPixelFormat420YpCbCr10Planar:
        case kPixelFormat420YpCbCr12Planar:
            return {{2, 0, 0}, {2, 1, 1}, {2, 1, 1}};
        case kPixelFormat420YpCbCr8BiPlanarVideoRange:
        case kPixelFormat420YpCbCr8BiPlanarFullRange:
            // The second plane interleaves Cb and Cr, so a group is two bytes while there are half
            // as many columns: a picture 1920 wide has 960 groups, again 1920 bytes a row.
            return {{1, 0, 0}, {2, 1, 1}};
        case kPixelFormat420YpCbCr10BiPlanarVideoRange:
        case kPixelFormat420YpCbCr10BiPlanarFullRange:
            return {{2, 0, 0}, {4, 1, 1}};
        case kPixelFormat32BGRA:
            return {{4, 0, 0}};
        default:
            // The empty list is the sign of an unknown format that fits, allocate and view test
            // for.
            return {};
    }
}

int ImageBuffer::bitDepthOf(uint32_t pixelFormat) {
    switch (pixelFormat) {
        case kPixelFormat420YpCbCr10BiPlanarFullRange:
        case kPixelFormat420YpCbCr10BiPlanarVideoRange:
        case kPixelFormat420YpCbCr10Planar:
            return 10;
        case kPixelFormat420YpCbCr12Planar:
            return 12;
        default:
            return 8;
    }
}

ImageBufferLayout ImageBuffer::layout(uint32_t pixelFormat, int width, int height,
                                      int rowAlignment) {
    ImageBufferLayout out;
    out.pixelFormat = pixelFormat;
    out.width = width;
    out.height = height;
    for (const auto& l : layoutOf(pixelFormat)) {
        // Chroma planes round up so an odd-sized picture keeps its last column and row.
        const int planeWidth = (width + (1 << l.widthShift) - 1) >> l.widthShift;
        // NV12 at 1921 x 1081 with alignment 64: luma rows round up from 1921 to 1984 bytes;
        // chroma has 961 groups of 2 bytes, 1922, which also becomes 1984, in 541 rows. An
        // alignment of zero or less means no rounding.
        out.bytesPerRow.push_back(int(roundUp(size_t(planeWidth) * size_t(l.bytesPerPixel),
                                              size_t(rowAlignment > 0 ? rowAlignment : 1))));
        out.rows.push_back((height + (1 << l.heightShift) - 1) >> l.heightShift);
    }
    return out;
}

// Must add up the planes as allocate does, so that the sum equals memorySize() of a buffer made
// from the same layout. It does not check the layout against the format; the loop stops at the
// shorter of the two lists.
size_t ImageBuffer::byteSize(const ImageBufferLayout& layout) {
    size_t total = 0;
    for (size_t i = 0; i < layout.bytesPerRow.size() && i < layout.rows.size(); ++i)
        total +=
            roundUp(size_t(layout.bytesPerRow[i]) * size_t(layout.rows[i]) + layout.planePadding,
                    kPlaneStartAlignment);
    return total;
}

std::shared_ptr<ImageBuffer> ImageBuffer::make(uint32_t pixelFormat, int width, int height,
                                               int rowAlignment) {
    return make(layout(pixelFormat, width, height, rowAlignment));
}

std::shared_ptr<ImageBuffer> ImageBuffer::make(const ImageBufferLayout& layout) {
    // A refused layout ends up as a shared_ptr holding null, so callers test the result.
    return std::shared_ptr<ImageBuffer>(allocate(layout).release());
}

// Accepts what allocate accepts, short of running out of memory. A change to the conditions in one
// belongs in the other too.
bool ImageBuffer::fits(const ImageBufferLayout& layout) {
    const auto planeLayouts = layoutOf(layout.pixelFormat);
    if (planeLayouts.empty() || layout.width <= 0 || layout.height <= 0 ||
        layout.bytesPerRow.size() != planeLayouts.size() ||
        layout.rows.size() != planeLayouts.size())
        return false;
    for (size_t i = 0; i < planeLayouts.size(); ++i) {
        const auto& l = planeLayouts[i];
        const int width = (layout.width + (1 << l.widthShift) - 1) >> l.widthShift;
        const int height = (layout.height + (1 << l.heightShift) - 1) >> l.heightShift;
        if (layout.bytesPerRow[i] < width * l.bytesPerPixel || layout.rows[i] < height)
            return false;
    }
    return true;
}

// Works in two passes: the offsets are summed first, because the plane pointers can only be set
// once the whole block exists. An early return drops the half-built buffer, whose memory_ is still
// null.
std::unique_ptr<ImageBuffer> ImageBuffer::allocate(const ImageBufferLayout& layout) {
    const auto planeLayouts = layoutOf(layout.pixelFormat);
    if (planeLayouts.empty() || layout.width <= 0 || layout.height <= 0 ||
        layout.bytesPerRow.size() != planeLayouts.size() ||
        layout.rows.size() != planeLayouts.size())
        return nullptr;
    std::unique_ptr<ImageBuffer> buffer(new ImageBuffer());
    buffer->pixelFormat_ = layout.pixelFormat;
    buffer->width_ = layout.width;
    buffer->height_ = layout.height;
    buffer->planar_ = layout.pixelFormat != kPixelFormat32BGRA;
    size_t total = 0;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < planeLayouts.size(); ++i) {
        const auto& l = planeLayouts[i];
        ImagePlane p;
        p.width = (layout.width + (1 << l.widthShift) - 1) >> l.widthShift;
        p.height = (layout.height + (1 << l.heightShift) - 1) >> l.heightShift;
        p.bytesPerPixel = l.bytesPerPixel;
        p.bytesPerRow = layout.bytesPerRow[i];
        // Rows shorter or fewer than the plane needs would be written past their end.
        if (p.bytesPerRow < p.width * p.bytesPerPixel || layout.rows[i] < p.height) return nullptr;
        // The next plane starts at the rounded end of this one. 1081 rows of 1984 bytes take
        // 2144704, already a multiple of 64; with a planePadding of 10 the next offset becomes
        // 2144768.
        offsets.push_back(total);
        total += roundUp(size_t(p.bytesPerRow) * size_t(layout.rows[i]) + layout.planePadding,
                         kPlaneStartAlignment);
        buffer->planes_.push_back(p);
    }
    // Page-aligned so the GL layer can hand the memory to a pixel-unpack upload as it is.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* mem = nullptr;
    if (posix_memalign(&mem, page, roundUp(total, page)) != 0) return nullptr;
    buffer->memory_ = static_cast<uint8_t*>(mem);
    // Keeps the sum of the planes, not the page-rounded size of the allocation.
    buffer->memorySize_ = total;
    for (size_t i = 0; i < buffer->planes_.size(); ++i)
        buffer->planes_[i].data = buffer->memory_ + offsets[i];
    return buffer;
}

// Takes the planes as given: only their number is checked, so the caller must supply sizes,
// strides and pointers that match the format. memory_ stays null, which leaves the release of the
// pixels to owner.
std::shared_ptr<ImageBuffer> ImageBuffer::view(uint32_t pixelFormat, int width, int height,
                                               std::vector<ImagePlane> planes,
                                               std::shared_ptr<const void> owner) {
    const auto planeLayouts = layoutOf(pixelFormat);
    if (planeLayouts.empty() || planes.size() != planeLayouts.size() || width <= 0 || height <= 0)
        return nullptr;
    std::shared_ptr<ImageBuffer> buffer(new ImageBuffer());
    buffer->pixelFormat_ = pixelFormat;
    buffer->width_ = width;
    buffer->height_ = height;
    buffer->planar_ = pixelFormat != kPixelFormat32BGRA;
    buffer->planes_ = std::move(planes);
    buffer->owner_ = std::move(owner);
    return buffer;
}

ImageBuffer::~ImageBuffer() { std::free(memory_); }

bool ImageBuffer::sameImage(const ImageBuffer& other) const {
    // The cheap comparisons come first, so pixel memory is read only when format, size and
    // attachments agree.
    if (pixelFormat_ != other.pixelFormat_ || width_ != other.width_ || height_ != other.height_ ||
        planar_ != other.planar_ || planes_.size() != other.planes_.size() ||
        !(attachments_ == other.attachments_))
        return false;
    for (size_t i = 0; i < planes_.size(); ++i) {
        const ImagePlane& a = planes_[i];
        const ImagePlane& b = other.planes_[i];
        if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel)
            return false;
        // Planes without memory match only when both pointers are null.
        if (!a.data || !b.data) {
            if (a.data != b.data) return false;
            continue;
        }
        // Only the visible bytes count, and each side steps by its own stride: a row of 1921
        // one-byte samples stored in 1984 bytes compares 1921, so leftovers in the padding cannot
        // make equal pictures differ.
        const size_t rowBytes = size_t(a.width) * size_t(a.bytesPerPixel);
        for (int y = 0; y < a.height; ++y)
            if (std::memcmp(a.data + size_t(y) * size_t(a.bytesPerRow),
                            b.data + size_t(y) * size_t(b.bytesPerRow), rowBytes) != 0)
                return false;
    }
    return true;
}

}  // namespace zv::platform

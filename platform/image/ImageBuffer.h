#pragma once
// A pixel buffer: a planar image in page-aligned host memory with per-plane geometry, a
// four-character pixel format and colour attachments. Buffers made by an ImageBufferPool go back
// to the pool when the last holder drops its shared_ptr. A view (ImageBuffer::view) describes
// planes in memory that something else owns and keeps alive.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::platform {

// Attachment values are the standard colour names as plain text ("ITU-R 709-2", ...).
struct ImageAttachments {
    std::optional<int> pixelAspectHorizontal;  // pixel aspect ratio spacing
    std::optional<int> pixelAspectVertical;
    std::optional<std::string> colorPrimaries;
    std::optional<std::string> transferFunction;
    std::optional<std::string> yCbCrMatrix;
    std::optional<bool> fullRangeVideo;
    std::optional<double> masteringPeakNits;  // HDR: peak of the mastering display
    std::optional<double> contentPeakNits;    // HDR: MaxCLL, the content's brightest pixel
    friend bool operator==(const ImageAttachments&, const ImageAttachments&) = default;
};

struct ImagePlane {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    int bytesPerPixel = 1;  // bytes of one sample group of the plane (1 R8, 2 RG8/R16, 4 RG16/BGRA)
    uint8_t* data = nullptr;
};

// How a buffer's memory is laid out: per plane its row length and row count (empty: derived from
// the format, the size and a row alignment), and spare bytes after every plane.
struct ImageBufferLayout {
    uint32_t pixelFormat = 0;
    int width = 0;
    int height = 0;
    std::vector<int> bytesPerRow;
    std::vector<int> rows;
    size_t planePadding = 0;
    friend bool operator==(const ImageBufferLayout&, const ImageBufferLayout&) = default;
};

class ImageBufferPool;

class ImageBuffer {
  public:
    // Plane layouts the buffer can describe; anything else is refused (make returns null).
    static std::shared_ptr<ImageBuffer> make(uint32_t pixelFormat, int width, int height,
                                             int rowAlignment = 64);
    // A buffer with an explicit layout (rows at least as long and as many as the planes need);
    // null when the format is unknown or the layout does not fit it.
    static std::shared_ptr<ImageBuffer> make(const ImageBufferLayout& layout);
    // The layout make(pixelFormat, width, height, rowAlignment) uses.
    static ImageBufferLayout layout(uint32_t pixelFormat, int width, int height, int rowAlignment);
    // Whether make(layout) can lay the format out in it (known format, positive size, every
    // plane's rows long and many enough).
    static bool fits(const ImageBufferLayout& layout);
    // Bytes of memory a buffer of this layout takes.
    static size_t byteSize(const ImageBufferLayout& layout);
    // Planes in memory owned elsewhere: `owner` keeps it alive as long as the view exists. The
    // planes must match the format's plane count; null otherwise.
    static std::shared_ptr<ImageBuffer> view(uint32_t pixelFormat, int width, int height,
                                             std::vector<ImagePlane> planes,
                                             std::shared_ptr<const void> owner);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    uint32_t pixelFormat() const { return pixelFormat_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool isPlanar() const { return planar_; }
    // The plane count for planar buffers; 0 for a packed (non-planar) buffer.
    int planeCount() const { return planar_ ? int(planes_.size()) : 0; }
    const ImagePlane& plane(int index) const { return planes_[size_t(index)]; }
    ImagePlane& plane(int index) { return planes_[size_t(index)]; }
    // Packed buffers expose their single plane as plane 0 too.
    int storedPlaneCount() const { return int(planes_.size()); }
    // The memory this buffer owns (null for a view) and its size.
    uint8_t* memory() const { return memory_; }
    size_t memorySize() const { return memorySize_; }

    ImageAttachments& attachments() { return attachments_; }
    const ImageAttachments& attachments() const { return attachments_; }

    // Whether `other` holds the same image: format, size, attachments and the bytes of every
    // plane's pixels (row padding aside). Reads both buffers' memory; stops at the first
    // difference.
    bool sameImage(const ImageBuffer& other) const;

    // Bits of one component: 10 for the 10-bit formats, 12 for the 12-bit ones, 8 otherwise.
    int bitDepth() const { return bitDepthOf(pixelFormat_); }
    static int bitDepthOf(uint32_t pixelFormat);

    // Plane layout of a pixel format: (bytes per sample group, horizontal and vertical chroma
    // shift) per plane. Empty for a format we do not lay out.
    struct PlaneLayout {
        int bytesPerPixel;
        int widthShift;
        int heightShift;
    };
    static std::vector<PlaneLayout> layoutOf(uint32_t pixelFormat);

  private:
    ImageBuffer() = default;
    static std::unique_ptr<ImageBuffer> allocate(const ImageBufferLayout& layout);
    friend class ImageBufferPool;

    uint32_t pixelFormat_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool planar_ = true;
    std::vector<ImagePlane> planes_;
    uint8_t* memory_ = nullptr;  // owned; null for a view
    size_t memorySize_ = 0;
    std::shared_ptr<const void> owner_;  // what keeps a view's planes alive
    ImageAttachments attachments_;
};

}  // namespace zv::platform

#pragma once
// A pool of equal image buffers. It keeps at least `minimumBufferCount` buffers alive; a buffer
// handed out returns to the pool when its last holder releases it (the pool may already be gone,
// then the buffer is simply freed).
#include <memory>
#include <mutex>
#include <vector>

#include "platform/image/ImageBuffer.h"

namespace zv::platform {

class ImageBufferPool : public std::enable_shared_from_this<ImageBufferPool> {
  public:
    static std::shared_ptr<ImageBufferPool> make(uint32_t pixelFormat, int width, int height,
                                                 int rowAlignment, int minimumBufferCount);

    // A buffer with no attachments; null when the format cannot be laid out.
    std::shared_ptr<ImageBuffer> createBuffer();

    uint32_t pixelFormat() const { return pixelFormat_; }
    int width() const { return width_; }
    int height() const { return height_; }
    size_t idleCount() const;

  private:
    ImageBufferPool(uint32_t pixelFormat, int width, int height, int rowAlignment, int minimum);
    void recycle(ImageBuffer* buffer);

    const uint32_t pixelFormat_;
    const int width_;
    const int height_;
    const int rowAlignment_;
    const size_t minimumBufferCount_;
    mutable std::mutex mutex_;  // guards idle_
    std::vector<std::unique_ptr<ImageBuffer>> idle_;
};

}  // namespace zv::platform

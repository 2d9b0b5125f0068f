#pragma once
// A pool of equal image buffers. It keeps up to `maximumIdleCount` returned buffers for reuse; a
// buffer handed out returns to the pool when its last holder releases it (the pool may already be
// gone, then the buffer is simply freed). Buffers in use are not counted against the bound: the
// holders decide how many there are.
//
// Threads: any. createBuffer and the return of a buffer take mutex_ briefly.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/image/ImageBuffer.h"

namespace zv::platform {

class ImageBufferPool : public std::enable_shared_from_this<ImageBufferPool> {
  public:
    static std::shared_ptr<ImageBufferPool> make(uint32_t pixelFormat, int width, int height,
                                                 int rowAlignment, int maximumIdleCount);
    static std::shared_ptr<ImageBufferPool> make(const ImageBufferLayout& layout,
                                                 int maximumIdleCount);

    // A buffer with no attachments; null when the format cannot be laid out.
    std::shared_ptr<ImageBuffer> createBuffer();

    const ImageBufferLayout& layout() const { return layout_; }
    uint32_t pixelFormat() const { return layout_.pixelFormat; }
    int width() const { return layout_.width; }
    int height() const { return layout_.height; }
    size_t idleCount() const;
    size_t maximumIdleCount() const { return maximumIdleCount_; }

  private:
    ImageBufferPool(ImageBufferLayout layout, int maximumIdleCount);
    void recycle(ImageBuffer* buffer);

    const ImageBufferLayout layout_;
    const size_t maximumIdleCount_;
    mutable std::mutex mutex_;  // guards idle_
    std::vector<std::unique_ptr<ImageBuffer>> idle_;
};

}  // namespace zv::platform

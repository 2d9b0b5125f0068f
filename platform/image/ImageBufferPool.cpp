#include "platform/image/ImageBufferPool.h"

namespace zv::platform {

std::shared_ptr<ImageBufferPool> ImageBufferPool::make(uint32_t pixelFormat, int width, int height,
                                                       int rowAlignment, int minimumBufferCount) {
    if (ImageBuffer::layoutOf(pixelFormat).empty() || width <= 0 || height <= 0) return nullptr;
    return std::shared_ptr<ImageBufferPool>(
        new ImageBufferPool(pixelFormat, width, height, rowAlignment, minimumBufferCount));
}

ImageBufferPool::ImageBufferPool(uint32_t pixelFormat, int width, int height, int rowAlignment,
                                 int minimum)
    : pixelFormat_(pixelFormat),
      width_(width),
      height_(height),
      rowAlignment_(rowAlignment),
      minimumBufferCount_(size_t(minimum > 0 ? minimum : 0)) {}

std::shared_ptr<ImageBuffer> ImageBufferPool::createBuffer() {
    std::unique_ptr<ImageBuffer> raw;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            raw = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!raw) {
        auto made = ImageBuffer::make(pixelFormat_, width_, height_, rowAlignment_);
        if (!made) return nullptr;
        // Re-own the memory so the deleter below can recycle it.
        raw.reset(new ImageBuffer());
        raw->pixelFormat_ = made->pixelFormat_;
        raw->width_ = made->width_;
        raw->height_ = made->height_;
        raw->planar_ = made->planar_;
        raw->planes_ = made->planes_;
        raw->memory_ = made->memory_;
        raw->memorySize_ = made->memorySize_;
        made->memory_ = nullptr;
    }
    raw->attachments_ = {};
    std::weak_ptr<ImageBufferPool> weakPool = weak_from_this();
    return std::shared_ptr<ImageBuffer>(raw.release(), [weakPool](ImageBuffer* b) {
        if (auto pool = weakPool.lock()) {
            pool->recycle(b);
        } else {
            delete b;
        }
    });
}

void ImageBufferPool::recycle(ImageBuffer* buffer) {
    std::unique_ptr<ImageBuffer> owned(buffer);
    std::lock_guard lock(mutex_);
    // Keep the idle set bounded: beyond the minimum a returned buffer is freed.
    if (idle_.size() < minimumBufferCount_) idle_.push_back(std::move(owned));
}

size_t ImageBufferPool::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

}  // namespace zv::platform

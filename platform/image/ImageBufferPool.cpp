/*
 * Hands out buffers of one fixed layout and takes them back through the deleter of the shared_ptr
 * it returns. createBuffer reuses an idle buffer or allocates a new one; recycle stores it again
 * or frees it. The mutex covers only the idle list.
 */
#include "platform/image/ImageBufferPool.h"

namespace zv::platform {

std::shared_ptr<ImageBufferPool> ImageBufferPool::make(uint32_t pixelFormat, int width, int height,
                                                       int rowAlignment, int maximumIdleCount) {
    return make(ImageBuffer::layout(pixelFormat, width, height, rowAlignment), maximumIdleCount);
}

std::shared_ptr<ImageBufferPool> ImageBufferPool::make(const ImageBufferLayout& layout,
                                                       int maximumIdleCount) {
    // A layout that cannot make a buffer makes no pool (checked without allocating one).
    if (!ImageBuffer::fits(layout)) return nullptr;
    return std::shared_ptr<ImageBufferPool>(new ImageBufferPool(layout, maximumIdleCount));
}

// A negative bound becomes 0, which turns reuse off: recycle then frees each returned buffer.
ImageBufferPool::ImageBufferPool(ImageBufferLayout layout, int maximumIdleCount)
    : layout_(std::move(layout)),
      maximumIdleCount_(size_t(maximumIdleCount > 0 ? maximumIdleCount : 0)) {}

std::shared_ptr<ImageBuffer> ImageBufferPool::createBuffer() {
    std::unique_ptr<ImageBuffer> raw;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            raw = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    // Allocation runs after the lock is released, so a slow one does not hold up other threads.
    if (!raw) raw = ImageBuffer::allocate(layout_);
    if (!raw) return nullptr;
    // Attachments are reset on reuse, but the pixels of the previous picture remain.
    raw->attachments_ = {};
    // A weak reference keeps outstanding buffers from prolonging the pool's life.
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
    // Declared before the lock, so it is destroyed after it: a surplus buffer is freed with the
    // mutex already released.
    std::unique_ptr<ImageBuffer> owned(buffer);
    std::lock_guard lock(mutex_);
    // Keep the idle set bounded: beyond it a returned buffer is freed.
    if (idle_.size() < maximumIdleCount_) idle_.push_back(std::move(owned));
}

size_t ImageBufferPool::idleCount() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

}  // namespace zv::platform

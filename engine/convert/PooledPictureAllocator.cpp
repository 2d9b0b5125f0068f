/*
 * Serves a decoder's request for picture memory from a small set of pools, one pool for each
 * buffer layout. A request goes from the static callback to allocate, which works out the padded
 * layout, finds or makes the matching pool and ties a buffer's lifetime to the frame. Whenever
 * allocate refuses, the callback falls back to libavcodec's own allocator, so a refusal costs only
 * the pooling. The pool list is touched only under the mutex, while the outstanding counter is
 * shared with each buffer's release callback.
 */
#include "engine/convert/PooledPictureAllocator.h"

#include <algorithm>

#include "engine/convert/PixelFormatTables.h"
#include "platform/image/ImageBufferPool.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace zv {

namespace {

// What a frame's AVBufferRef holds: the pooled buffer (its last reference sends it back) and
// the allocator's outstanding counter.
struct Holder {
    std::shared_ptr<platform::ImageBuffer> buffer;
    std::shared_ptr<std::atomic<int64_t>> outstanding;
};

// Runs when the last reference to the frame's buffer is dropped. The counter is moved out first
// because deleting the holder destroys its members, and it is lowered last, so a reader who sees
// the lower count knows the holder has already let go of the buffer.
void releaseHolder(void* opaque, uint8_t*) {
    auto* holder = static_cast<Holder*>(opaque);
    auto outstanding = std::move(holder->outstanding);
    delete holder;  // the buffer goes back to its pool here
    outstanding->fetch_sub(1);
}

bool sameLayout(const platform::ImageBufferPool& pool, const platform::ImageBufferLayout& layout) {
    return pool.layout() == layout;
}

}  // namespace

PooledPictureAllocator::~PooledPictureAllocator() = default;

// Takes over the context's opaque field, so nothing else may store a pointer there.
void PooledPictureAllocator::install(AVCodecContext* context) {
    if (!context) return;
    context->opaque = this;
    context->get_buffer2 = &PooledPictureAllocator::getBuffer2;
#if FF_API_THREAD_SAFE_CALLBACKS
    // getBuffer2 may run on several frame threads at once.
    AV_NOWARN_DEPRECATED(context->thread_safe_callbacks = 1;)
#endif
}

std::shared_ptr<platform::ImageBufferPool> PooledPictureAllocator::currentPool() const {
    std::lock_guard lock(mutex_);
    // The newest pool by creation. The returned shared pointer keeps it alive even if the list
    // drops it later.
    return pools_.empty() ? nullptr : pools_.back();
}

int PooledPictureAllocator::getBuffer2(AVCodecContext* context, AVFrame* frame, int flags) {
    auto* self = static_cast<PooledPictureAllocator*>(context->opaque);
    if (self && self->allocate(context, frame)) return 0;
    if (self) self->defaulted_.fetch_add(1);
    return avcodec_default_get_buffer2(context, frame, flags);
}

bool PooledPictureAllocator::allocate(AVCodecContext* context, AVFrame* frame) {
    if (!context->codec || !(context->codec->capabilities & AV_CODEC_CAP_DR1) ||
        context->hw_frames_ctx || frame->width <= 0 || frame->height <= 0)
        return false;
    const auto format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const std::optional<uint32_t> code = drawablePixelFormat(format);
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) || !code) return false;

    // The decoder's own rules for the picture it writes: padded size and per-plane alignment.
    int width = frame->width;
    int height = frame->height;
    int strideAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, strideAlign);
    // Row lengths as the library's own pool makes them: widen the picture until every plane's
    // row is aligned, rather than aligning rows one by one, so rows keep their ratios (some
    // decoders take the chroma row as half the luma row).
    int lineSizes[4] = {};
    for (int widened = width;;) {
        if (av_image_fill_linesizes(lineSizes, format, widened) < 0) return false;
        bool aligned = true;
        for (int i = 0; i < 4; ++i) {
            const int alignment = std::max(std::max(strideAlign[i], 1), kRowAlignment);
            if (lineSizes[i] % alignment != 0) aligned = false;
        }
        if (aligned) break;
        // Adds the lowest set bit, so each step clears low bits until the rows line up. With 8-bit
        // 4:2:0 and 64-byte alignment, 720 becomes 736, then 768, whose rows of 768 and 384 bytes
        // both divide by 64.
        widened += widened & ~(widened - 1);
        if (widened > (1 << 16)) return false;
    }
    ptrdiff_t lineSizes64[4] = {lineSizes[0], lineSizes[1], lineSizes[2], lineSizes[3]};
    size_t planeSizes[4] = {};
    if (av_image_fill_plane_sizes(planeSizes, format, height, lineSizes64) < 0) return false;

    platform::ImageBufferLayout layout;
    layout.pixelFormat = *code;
    layout.width = frame->width;
    layout.height = frame->height;
    layout.planePadding = kPlanePadding;
    for (int i = 0; i < 4 && planeSizes[i] > 0; ++i) {
        layout.bytesPerRow.push_back(lineSizes[i]);
        // Dividing the plane size by its row length gives the padded row count: at height 1088 a
        // 4:2:0 picture gets 1088 luma rows and 544 chroma rows.
        layout.rows.push_back(int(planeSizes[i] / size_t(lineSizes[i])));
    }
    if (layout.bytesPerRow.size() != platform::ImageBuffer::layoutOf(*code).size()) return false;

    std::shared_ptr<platform::ImageBufferPool> pool;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(pools_.begin(), pools_.end(),
                               [&](const auto& p) { return sameLayout(*p, layout); });
        if (it != pools_.end()) {
            pool = *it;
        } else {
            const size_t bytes = platform::ImageBuffer::byteSize(layout);
            // At least one buffer may stay idle, however large. A 25 MB picture gets 48 MiB / 25
            // MB = 2, while a 3 MB one would get 16 and is held to 6.
            const int idle = int(std::clamp<size_t>(kMaximumIdleBytes / std::max<size_t>(bytes, 1),
                                                    1, kMaximumIdleBuffers));
            pool = platform::ImageBufferPool::make(layout, idle);
            if (!pool) return false;
            pools_.push_back(pool);
            if (pools_.size() > kMaximumPools) pools_.erase(pools_.begin());
        }
    }
    auto buffer = pool->createBuffer();
    if (!buffer) return false;

    auto* holder = new Holder{buffer, outstanding_};
    frame->buf[0] =
        av_buffer_create(buffer->memory(), buffer->memorySize(), &releaseHolder, holder, 0);
    // No buffer reference took ownership of the holder, so it is deleted here. The counters have
    // not been raised yet and need no undoing.
    if (!frame->buf[0]) {
        delete holder;
        return false;
    }
    outstanding_->fetch_add(1);
    pooled_.fetch_add(1);
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        frame->data[i] = nullptr;
        frame->linesize[i] = 0;
    }
    for (int i = 0; i < buffer->storedPlaneCount(); ++i) {
        frame->data[i] = buffer->plane(i).data;
        frame->linesize[i] = buffer->plane(i).bytesPerRow;
    }
    frame->extended_data = frame->data;
    return true;
}

}  // namespace zv

#pragma once
// Lets a libavcodec video decoder decode straight into our pooled image buffers. Installed as the
// context's get_buffer2, it hands the decoder an ImageBuffer laid out the way the decoder asks:
// the picture size rounded up by avcodec_align_dimensions2, rows aligned to the decoder's stride
// alignment (and to ours, for the GL upload), and padding after every plane for the decoder's
// over-reads. The buffer rides in the frame's AVBufferRef, so the decoder's reference frames, the
// frames in our queues and the picture on screen each hold a reference, and the buffer goes back
// to its pool when the last of them lets go. A picture that needs no conversion is then handed on
// as it is (VideoSwresample wraps the frame's planes), without a copy.
//
// Formats the renderer does not draw, hardware surfaces and decoders that cannot take buffers
// from outside (no AV_CODEC_CAP_DR1) get the library's default allocator.
//
// Threads: get_buffer2 runs on the thread that decodes and, with frame threads, on the library's
// worker threads, possibly at the same time: the pool list is guarded by mutex_, each pool guards
// its own idle set, and the counters are atomic. Buffers may be released on any thread, also
// after the allocator is gone (their pool then frees them).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct AVCodecContext;
struct AVFrame;

namespace zv {

namespace platform {
class ImageBufferPool;
}

class PooledPictureAllocator {
  public:
    // Idle buffers a pool keeps for the next pictures: enough to cover the jitter between the
    // decoder taking buffers and the outputs returning them; more only holds memory.
    static constexpr int kMaximumIdleBuffers = 6;
    // ... and never more than this many bytes of them (4K 10-bit pictures are 25 MB each).
    static constexpr size_t kMaximumIdleBytes = size_t(48) << 20;
    // Rows start on 64-byte boundaries: cache lines, SIMD loads and the GL upload.
    static constexpr int kRowAlignment = 64;
    // Bytes after every plane: libavcodec's own pool leaves 16 + its stride alignment (at most 64)
    // for decoders whose SIMD loads run past the last row.
    static constexpr size_t kPlanePadding = 16 + 64;
    // Pools kept at a time: a size change while frame threads still finish pictures of the old
    // size needs both for a moment.
    static constexpr size_t kMaximumPools = 2;

    PooledPictureAllocator() = default;
    ~PooledPictureAllocator();
    PooledPictureAllocator(const PooledPictureAllocator&) = delete;
    PooledPictureAllocator& operator=(const PooledPictureAllocator&) = delete;

    // Makes `context` take its picture buffers from this allocator. Call before avcodec_open2;
    // the allocator must outlive the context (its opaque points here).
    void install(AVCodecContext* context);

    // libavcodec's get_buffer2 callback.
    static int getBuffer2(AVCodecContext* context, AVFrame* frame, int flags);

    // Buffers handed to the decoder and not yet returned by their last holder (all pools, also
    // pools already replaced).
    int64_t outstandingBuffers() const { return outstanding_->load(); }
    // Pictures this allocator served, and pictures it left to the default allocator.
    int64_t pooledAllocations() const { return pooled_.load(); }
    int64_t defaultAllocations() const { return defaulted_.load(); }
    // The pool that served the latest picture; null before the first.
    std::shared_ptr<platform::ImageBufferPool> currentPool() const;

  private:
    // Fills frame from one of our pools; false when this picture must take the default path.
    bool allocate(AVCodecContext* context, AVFrame* frame);

    mutable std::mutex mutex_;  // guards pools_ (get_buffer2 threads, currentPool readers)
    std::vector<std::shared_ptr<platform::ImageBufferPool>> pools_;  // newest last
    // Shared with the buffers' release callbacks, which may outlive the allocator.
    std::shared_ptr<std::atomic<int64_t>> outstanding_ = std::make_shared<std::atomic<int64_t>>(0);
    std::atomic<int64_t> pooled_{0};
    std::atomic<int64_t> defaulted_{0};
};

}  // namespace zv

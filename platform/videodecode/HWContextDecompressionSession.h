#pragma once
// A decompression session on one FFmpeg hardware device: a decoder context that decodes only in
// hardware (the format callback picks the device's surface format or gives up, so FFmpeg never
// falls back to software inside the session) and hands each surface on as one of our pooled image
// buffers: NV12 for 8-bit streams, P010 above.
//
// FFmpeg returns pictures later than their sample and in presentation order. Each sample goes in
// with a sequence number as its timestamp; the number comes back on the picture and finds the
// sample's own timing and flags.
//
// Threads: one thread at a time (the track's decoding thread); the handler always runs before
// decodeFrame returns.
#include <map>
#include <memory>

#include "platform/videodecode/VideoDecoderBackend.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace zv::platform {

class ImageBufferPool;

// FFmpeg's codec for a video codec type (kVideoCodecTypeH264 or kVideoCodecTypeHEVC); none for
// any other type.
AVCodecID codecIdOf(uint32_t codecType);

class HWContextDecompressionSession final : public VideoDecompressionSession {
  public:
    // `device` is referenced, not taken. Null with a status when the context cannot be opened.
    static VideoDecompressionSessionResult make(const VideoFormatDescription& format,
                                                AVBufferRef* device, AVPixelFormat surfaceFormat);
    ~HWContextDecompressionSession() override;
    HWContextDecompressionSession(const HWContextDecompressionSession&) = delete;
    HWContextDecompressionSession& operator=(const HWContextDecompressionSession&) = delete;

    DecodeStatus decodeFrame(const uint8_t* data, size_t size, const DecodeSampleInfo& info,
                             uint32_t flags, const DecodeOutputHandler& handler) override;
    DecodeStatus finishDelayedFrames(const DecodeOutputHandler& handler) override;
    // Handlers never outlive decodeFrame here: nothing to wait for.
    void waitForAsynchronousFrames() override {}
    void invalidate() override;

    // At least this many buffers stay in the pool: the output queue holds 8 pictures, the view
    // one or two more, and the rest covers frames still held across a seek or a loop pass.
    static constexpr int kMinimumPoolBufferCount = 24;
    // Rows and planes start on 64-byte boundaries (cache line, SIMD loads), like the converter's.
    static constexpr int kPlaneAlignment = 64;
    // Sample records kept for pictures still inside the decoder; reordering needs a handful, so
    // anything beyond this belongs to samples that made no picture.
    static constexpr size_t kMaxPendingSamples = 64;

  private:
    HWContextDecompressionSession(const VideoFormatDescription& format,
                                  AVPixelFormat surfaceFormat);
    static AVPixelFormat chooseFormat(AVCodecContext* context, const AVPixelFormat* formats);
    // Receives every ready picture; false when the context reported an error.
    DecodeStatus receivePictures(const DecodeOutputHandler& handler);
    void deliver(AVFrame* frame, const DecodeOutputHandler& handler);
    std::shared_ptr<ImageBuffer> copyBack(const AVFrame* frame);
    DecodeStatus statusOf(int result) const;

    const VideoFormatDescription format_;
    const AVPixelFormat surfaceFormat_;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* target_ = nullptr;     // wraps a pool buffer's planes for the copy back
    bool refusedSoftware_ = false;  // the format callback found no hardware format
    int64_t sequence_ = 0;
    std::map<int64_t, DecodeSampleInfo> pendingSamples_;
    std::shared_ptr<ImageBufferPool> pool_;
};

}  // namespace zv::platform

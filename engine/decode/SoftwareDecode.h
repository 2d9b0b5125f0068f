#pragma once
// Decodes one stream with a libavcodec context: one packet in, every frame the library has ready
// out, each with a monotonic position and converted to the engine's frame shape.
//
// Threads: used by one thread at a time (the thread that decodes for its track); no lock.
#include <memory>

#include "engine/convert/PooledPictureAllocator.h"
#include "engine/convert/Swresample.h"
#include "engine/decode/DecodeProtocol.h"
#include "engine/decode/TrackProtocol.h"
#include "engine/model/OrvOptions.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;

namespace zv {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const;
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

// An open decoder context, or the error that stopped it being made.
struct CodecContextResult {
    CodecContextPtr context;
    ErrorPtr error;
};

class SoftwareDecode final : public DecodeProtocol {
  public:
    // Pictures of at most this many pixels (640x480) decode on one thread when the options ask
    // it (smallPicturesOnOneThread): one core decodes them hundreds of times faster than they
    // play, and frame threads cost more in hand-overs than they share out (a seek's run from its
    // key frame to the target, 640x360 H.264, took twice as long on 15 threads as on one).
    static constexpr int64_t kOneThreadPixels = 640 * 480;

    SoftwareDecode(const std::shared_ptr<TrackProtocol>& assetTrack,
                   std::shared_ptr<OrvOptions> options);
    // As above with a converter of the caller's choice instead of the one for the media type.
    SoftwareDecode(const std::shared_ptr<TrackProtocol>& assetTrack,
                   std::shared_ptr<OrvOptions> options, std::unique_ptr<Swresample> converter);
    ~SoftwareDecode() override;
    SoftwareDecode(const SoftwareDecode&) = delete;
    SoftwareDecode& operator=(const SoftwareDecode&) = delete;

    // Builds and opens a decoder context: fast decoding on, lowres clamped to what the decoder
    // supports, open options from the options' decoderOptions.
    // With an allocator, video pictures are decoded into its pooled image buffers.
    static CodecContextResult makeCodecContext(const AVCodecParameters* codecpar,
                                               const OrvOptions& options,
                                               PooledPictureAllocator* allocator = nullptr);

    void prepareToDecode() override;
    DecodeResult decodePacket(const AVPacket* packet) override;
    DecodeResult drain() override;
    void flushCodec() override;
    void closeDecoder() override;
    void setSkipFrames(SkipFrames skip) override;

    // Null when the context could not be made; every packet then fails with openError().
    const AVCodecContext* codecContext() const { return codecContext_.get(); }
    ErrorPtr openError() const override { return openError_; }
    int64_t bestEffortTimestamp() const { return bestEffortTimestamp_; }
    // The allocator video pictures are decoded into; null for audio.
    const PooledPictureAllocator* pictureAllocator() const { return pictureAllocator_.get(); }

  private:
    MediaType mediaType_;
    Timebase timebase_;
    std::shared_ptr<OrvOptions> options_;
    AVFrame* coreFrame_ = nullptr;
    // Declared before the context, so it outlives it (the context calls into it).
    std::unique_ptr<PooledPictureAllocator> pictureAllocator_;
    CodecContextPtr codecContext_;
    ErrorPtr openError_;               // why codecContext_ could not be made
    int64_t bestEffortTimestamp_ = 0;  // time-base units; never moves back within a run
    // Pictures the library gave up on since the last one it gave (reset by a flush).
    int damagedInARow_ = 0;
    std::unique_ptr<Swresample> swresample_;
    bool closed_ = false;
};

}  // namespace zv

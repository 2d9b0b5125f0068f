#pragma once
// Decodes an H.264 or HEVC stream on a hardware decompression session. Each decoded image becomes
// a VideoVTBFrame whose picture is the session's image buffer. Positions run on from packet
// timestamps: `startTime` shifts a new loop pass (whose first key packet the demuxer marks with
// the discard flag) so that it follows the end of the previous one (`lastPosition`).
//
// A failure on a key frame fails the call (the pipeline then decodes the stream in software for
// good); a failure on any other frame rebuilds the session silently. A session that cannot be
// rebuilt (after a seek or such a failure) fails the next call too, so the stream goes to
// software at once instead of showing nothing until a later seek happens to rebuild it.
//
// Threads: driven by the track's decoding thread. With asynchronous decompression the session may
// run the output handler on a thread of its own; the handler's results and the position counters
// are guarded by `mutex_`, and every call waits for outstanding pictures before it returns, so a
// picture always belongs to the call that produced it. The lock is never held across a session
// call.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/decode/DecodeProtocol.h"
#include "engine/decode/DecompressionSession.h"
#include "engine/decode/TrackProtocol.h"
#include "engine/model/OrvOptions.h"

struct AVCodecParameters;

namespace zv {

class VideoHardwareDecode final : public DecodeProtocol {
  public:
    // `backend` rebuilds the session after a seek or a non-key failure.
    VideoHardwareDecode(const std::shared_ptr<TrackProtocol>& assetTrack,
                        std::shared_ptr<OrvOptions> options,
                        std::shared_ptr<DecompressionSession> session,
                        std::shared_ptr<platform::VideoDecoderBackend> backend);
    ~VideoHardwareDecode() override;
    VideoHardwareDecode(const VideoHardwareDecode&) = delete;
    VideoHardwareDecode& operator=(const VideoHardwareDecode&) = delete;

    void prepareToDecode() override;
    DecodeResult decodePacket(const AVPacket* packet) override;
    DecodeResult drain() override;
    void flushCodec() override;
    void closeDecoder() override;
    bool isHardwareDecoder() const override { return true; }
    std::string fallbackReason() const override;

    // Null when the session could not be rebuilt (every packet then fails) or the decoder is
    // closed (every packet gives nothing). Decoding thread only.
    const std::shared_ptr<DecompressionSession>& session() const { return session_; }
    int64_t startTime() const;
    int64_t lastPosition() const;

  private:
    // What the output handler gathered during one call.
    struct Collected {
        std::vector<std::shared_ptr<MEFrame>> frames;
        platform::DecodeStatus status = platform::kDecodeNoErr;
    };
    platform::DecodeOutputHandler makeHandler(Collected& collected);
    void output(Collected& collected, platform::DecodeStatus status,
                std::shared_ptr<platform::ImageBuffer> image,
                const platform::DecodeSampleInfo& info);
    void rebuildSession();
    void resetPositions();

    std::shared_ptr<DecompressionSession> session_;  // decoding thread only
    // Why the last rebuild made no session; empty while there is one, or once closed. Decoding
    // thread only.
    std::string rebuildFailure_;
    // What the last failed call failed on, for the pipeline's report. Decoding thread only.
    std::string fallbackReason_;
    AVCodecParameters* codecpar_ = nullptr;  // owned copy; rebuilds sessions
    const Timebase timebase_;
    const std::shared_ptr<OrvOptions> options_;
    const std::shared_ptr<platform::VideoDecoderBackend> backend_;
    mutable std::mutex mutex_;  // guards startTime_, lastPosition_ and the handler's Collected
    int64_t startTime_ = 0;     // time-base units added to packet timestamps
    int64_t lastPosition_ = 0;  // end of the last frame produced
};

}  // namespace zv

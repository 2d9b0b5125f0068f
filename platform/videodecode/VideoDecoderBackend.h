#pragma once
// Where decompression sessions come from. The real backend decodes on a hardware video device
// through FFmpeg; tests hand the engine a fake one.
#include <memory>
#include <string>

#include "platform/videodecode/VideoDecompressionSession.h"
#include "platform/videodecode/VideoFormatDescription.h"

namespace zv::platform {

struct VideoDecompressionSessionResult {
    std::unique_ptr<VideoDecompressionSession> session;
    DecodeStatus status = kDecodeNoErr;
    std::string reason;  // why there is no session, for statistics
};

class VideoDecoderBackend {
  public:
    virtual ~VideoDecoderBackend() = default;
    // True when a hardware device is there and its driver decodes `codecType` at all.
    virtual bool isHardwareDecodeSupported(uint32_t codecType) = 0;
    // A session that decodes only in hardware, or the reason there is none.
    virtual VideoDecompressionSessionResult createSession(
        const VideoFormatDescription& format, const DestinationImageAttributes& attributes) = 0;
};

// The process-wide FFmpeg hardware backend; any thread.
std::shared_ptr<VideoDecoderBackend> defaultVideoDecoderBackend();

}  // namespace zv::platform

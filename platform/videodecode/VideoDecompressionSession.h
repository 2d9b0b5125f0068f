#pragma once
// One hardware decompression session: length-prefixed samples in, decoded images out through a
// per-call output handler.
//
// Unlike a per-sample synchronous decoder, pictures may come out later than their sample and in
// presentation order; every picture therefore carries the timing and flags of the sample it was
// decoded from (`DecodeSampleInfo`). A session is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/image/ImageBuffer.h"

namespace zv::platform {

using DecodeStatus = int32_t;
inline constexpr DecodeStatus kDecodeNoErr = 0;
inline constexpr DecodeStatus kDecodeParameterErr = -12902;
inline constexpr DecodeStatus kDecodeInvalidSessionErr = -12903;
inline constexpr DecodeStatus kDecodeAllocationFailedErr = -12904;
inline constexpr DecodeStatus kDecodeCouldNotFindDecoderErr = -12906;
inline constexpr DecodeStatus kDecodeBadDataErr = -12909;
inline constexpr DecodeStatus kDecodeUnsupportedDataFormatErr = -12910;
inline constexpr DecodeStatus kDecodeMalfunctionErr = -12911;

// Decode flag: the handler may run on another thread after decodeFrame has returned.
inline constexpr uint32_t kDecodeFlagEnableAsynchronousDecompression = 1;

// Sample flags, the media library's packet flag values.
inline constexpr int kSampleFlagKey = 1;
inline constexpr int kSampleFlagDiscard = 4;

struct DecodeSampleInfo {
    int64_t pts = 0;  // the stream's time-base units
    int64_t duration = 0;
    int64_t size = 0;  // bytes of the sample as the demuxer delivered it
    int flags = 0;
};

// status, the decoded image (null on error or for a dropped picture), the sample it came from.
using DecodeOutputHandler =
    std::function<void(DecodeStatus, std::shared_ptr<ImageBuffer>, const DecodeSampleInfo&)>;

class VideoDecompressionSession {
  public:
    virtual ~VideoDecompressionSession() = default;
    // Decodes one sample (NAL units with 4-byte big-endian lengths). `handler` receives every
    // picture that became ready, possibly of earlier samples. Returns the status of the call.
    virtual DecodeStatus decodeFrame(const uint8_t* data, size_t size, const DecodeSampleInfo& info,
                                     uint32_t flags, const DecodeOutputHandler& handler) = 0;
    // End of input: hands out every picture still held back for reordering, then takes new
    // samples again (a loop pass starts with a key frame).
    virtual DecodeStatus finishDelayedFrames(const DecodeOutputHandler& handler) = 0;
    // Returns once no handler call of an asynchronous decode is outstanding.
    virtual void waitForAsynchronousFrames() = 0;
    // Stops the session for good; later calls answer kDecodeInvalidSessionErr.
    virtual void invalidate() = 0;
};

}  // namespace zv::platform

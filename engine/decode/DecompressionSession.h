#pragma once
// The hardware decoder's session for one video stream, with the format description it was made
// from. A session is made only when every condition holds: the codec is H.264 or HEVC and its
// switch is on (HEVC also needs the platform's hardware support), the pixel format has a platform
// format, the stream carries an avcC/hvcC configuration record, and the platform creates the
// format description and the session.
//
// Threads: used by the decoding thread of its track only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/videodecode/VideoDecoderBackend.h"

struct AVCodecParameters;

namespace zv {

class OrvOptions;

class DecompressionSession {
  public:
    struct MakeResult {
        std::shared_ptr<DecompressionSession> session;
        std::string reason;  // why there is none, for statistics
    };
    // `codecpar` is read only; the configuration record is widened on a copy, so every later
    // session made from the same parameters detects the 3-byte NAL lengths again.
    static MakeResult make(const AVCodecParameters* codecpar, const OrvOptions& options,
                           const std::shared_ptr<platform::VideoDecoderBackend>& backend);

    // Waits for pictures still being decoded asynchronously, then invalidates the session.
    ~DecompressionSession();
    DecompressionSession(const DecompressionSession&) = delete;
    DecompressionSession& operator=(const DecompressionSession&) = delete;

    bool isConvertNALSize() const { return isConvertNALSize_; }
    const platform::VideoFormatDescription& formatDescription() const { return formatDescription_; }
    platform::VideoDecompressionSession& decompressionSession() { return *decompressionSession_; }

    // Rewrites NAL units with 3-byte big-endian length prefixes to 4-byte prefixes. A length that
    // runs past the end of the sample is cut to what is there, so a damaged sample reaches the
    // decoder as damaged data instead of being read beyond its end.
    static std::vector<uint8_t> convertNALSize(const uint8_t* data, size_t size);

  private:
    DecompressionSession(bool isConvertNALSize, platform::VideoFormatDescription formatDescription,
                         std::unique_ptr<platform::VideoDecompressionSession> session);

    const bool isConvertNALSize_;
    const platform::VideoFormatDescription formatDescription_;
    std::unique_ptr<platform::VideoDecompressionSession> decompressionSession_;
};

// A session for the stream described by `codecpar` on the platform's own hardware backend, or null
// when the hardware cannot or may not decode it.
std::shared_ptr<DecompressionSession> makeDecompressionSession(const AVCodecParameters* codecpar,
                                                               const OrvOptions& options);

}  // namespace zv

#pragma once
// The platform hardware decoder's session for one video stream. Sessions are made by the
// hardware-decoder layer; until it exists no stream gets one and every stream decodes in software.
#include <memory>

struct AVCodecParameters;

namespace zv {

class OrvOptions;

class DecompressionSession {
  public:
    virtual ~DecompressionSession() = default;
};

// A session for the stream described by `codecpar` (a copy the caller owns), or null when the
// hardware cannot or may not decode it.
std::shared_ptr<DecompressionSession> makeDecompressionSession(const AVCodecParameters* codecpar,
                                                               const OrvOptions& options);

}  // namespace zv

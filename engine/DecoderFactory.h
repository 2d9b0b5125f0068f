#pragma once
// Chooses the decoder for a stream: the hardware decoder when the platform gives a video stream a
// decompression session, otherwise (and for every audio stream) the software decoder.
#include <memory>

#include "engine/DecodeProtocol.h"

namespace zv {

class OrvOptions;
class TrackProtocol;

class DecoderFactory {
  public:
    static std::shared_ptr<DecodeProtocol> makeDecoder(const std::shared_ptr<TrackProtocol>& track,
                                                       const std::shared_ptr<OrvOptions>& options);
};

}  // namespace zv

#pragma once
// Chooses the decoder for a stream: the hardware decoder when the platform gives a video stream a
// decompression session, otherwise (and for every audio stream) the software decoder.
#include <memory>
#include <string>

#include "engine/decode/DecodeProtocol.h"

namespace zv {

namespace platform {
class VideoDecoderBackend;
}

class OrvOptions;
class TrackProtocol;

class DecoderFactory {
  public:
    // On the platform's own hardware backend.
    static std::shared_ptr<DecodeProtocol> makeDecoder(const std::shared_ptr<TrackProtocol>& track,
                                                       const std::shared_ptr<OrvOptions>& options);
    // On `backend`; `whyNotHardware` (optional) receives why a video stream got the software
    // decoder.
    static std::shared_ptr<DecodeProtocol> makeDecoderOn(
        const std::shared_ptr<TrackProtocol>& track, const std::shared_ptr<OrvOptions>& options,
        const std::shared_ptr<platform::VideoDecoderBackend>& backend,
        std::string* whyNotHardware = nullptr);

    // Why the factory gave the video decoder `decoder` no hardware session; empty for decoders it
    // did not make that way. Any thread.
    static std::string whyNotHardware(const DecodeProtocol& decoder);
};

}  // namespace zv

#pragma once
// What every decoder does for a track pipeline. A decoder is driven by one thread at a time (the
// thread that decodes for its track) and has no lock of its own.
#include <memory>
#include <string>
#include <vector>

#include "engine/model/ObjectQueueItem.h"
#include "engine/model/OrvPlayerErrorCode.h"

struct AVPacket;

namespace zv {

// Frames in presentation order, or an error (then `frames` is empty).
struct DecodeResult {
    std::vector<std::shared_ptr<MEFrame>> frames;
    ErrorPtr error;
    bool ok() const { return !error; }
};

// What a decoder leaves undecoded to catch up with the clock (DecodeCatchUp), from least to most:
// nothing, the pictures no other picture refers to, every bidirectionally predicted picture, or
// everything but key frames.
enum class SkipFrames { none, nonReference, bidirectional, nonKey };

class DecodeProtocol {
  public:
    virtual ~DecodeProtocol() = default;
    // Resets per-run state; called when a decode run starts.
    virtual void prepareToDecode() = 0;
    virtual DecodeResult decodePacket(const AVPacket* packet) = 0;
    // The input has ended: hands out the pictures or samples the decoder still holds back (frame
    // threads and reordering keep several), then leaves it ready for new input (a loop pass).
    virtual DecodeResult drain() = 0;
    // Drops the decoder's internal state after a seek.
    virtual void flushCodec() = 0;
    // Releases everything; the decoder is not used again.
    virtual void closeDecoder() = 0;
    // Why the decoder cannot decode its stream at all (no decoder for the codec, or the decoder
    // would not open); null when it can. Such a decoder fails every packet with this error.
    virtual ErrorPtr openError() const { return nullptr; }
    // A hardware decoder that fails is replaced by a software one for the same stream.
    virtual bool isHardwareDecoder() const { return false; }
    // Why a hardware decoder's last call failed (what the replacement is reported with).
    virtual std::string fallbackReason() const { return {}; }
    // Pictures to leave undecoded from the next packet on; decoders that cannot skip ignore it.
    virtual void setSkipFrames(SkipFrames) {}
};

}  // namespace zv

#pragma once
#include <cstdint>

#include "engine/model/MediaType.h"

namespace zv {

// What a track pipeline reports for buffering. Read from any thread: implementations answer from
// atomics or under their own queue locks.
class CapacityProtocol {
  public:
    virtual ~CapacityProtocol() = default;
    virtual float fps() const = 0;
    virtual int queuedPacketCount() const = 0;
    virtual int queuedFrameCount() const = 0;
    virtual int frameMaxCount() const = 0;
    virtual bool isEndOfFile() const = 0;
    virtual MediaType mediaType() const = 0;
    // Bytes of the compressed packets the track holds waiting to be decoded.
    virtual int64_t queuedPacketBytes() const { return 0; }
};

}  // namespace zv

#pragma once
// A track pipeline as the media source drives it. Calling order: construction, delegate set,
// startDecoding, then any number of enqueuePacket / nextFrame / seek / setLoopModel,
// setEndOfFile(true) when the input is exhausted, and finally shutdown.
#include <functional>
#include <memory>

#include "engine/model/CapacityProtocol.h"
#include "engine/model/ObjectQueueItem.h"

namespace zv {

class CodecCapacityDelegate;
class Packet;

class PlayerItemTrackProtocol : public CapacityProtocol {
  public:
    using FramePredicate = std::function<bool(const MEFrame&)>;

    virtual bool isLoopModel() const = 0;
    virtual void setLoopModel(bool value) = 0;
    virtual void setEndOfFile(bool value) = 0;
    virtual std::weak_ptr<CodecCapacityDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<CodecCapacityDelegate> delegate) = 0;
    // Makes the track accept and decode packets.
    virtual void startDecoding() = 0;
    // Drops everything queued and decoded; the next packet starts a new run.
    virtual void seek(double seconds) = 0;
    virtual void enqueuePacket(std::shared_ptr<Packet> packet) = 0;
    // The head of the output queue when there is one and `predicate` (if any) accepts it.
    virtual std::shared_ptr<MEFrame> nextFrame(const FramePredicate& predicate = {}) = 0;
    virtual void shutdown() = 0;
};

}  // namespace zv

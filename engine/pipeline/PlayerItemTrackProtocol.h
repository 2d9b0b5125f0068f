#pragma once
// A track pipeline as the media source drives it. Calling order: construction, delegate set,
// startDecoding, then any number of enqueuePacket / nextFrame / seek / setLoopModel,
// setEndOfFile(true) when the input is exhausted, and finally shutdown.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/model/CapacityProtocol.h"
#include "engine/model/ObjectQueueItem.h"
#include "engine/model/OrvPlayerErrorCode.h"

namespace zv {

class CodecCapacityDelegate;
class Packet;

// A seek that lands on the picture next to the one shown at `fromSeconds`: the first picture
// after it (direction > 0) or the last one before it (direction < 0). Direction 0: a plain seek.
// Only a video track heeds it; it lands exactly whatever the stream's reordering (B-frames,
// open GOPs), since it picks the neighbour among the pictures the decoder hands out.
struct FrameStep {
    double fromSeconds = 0;
    int direction = 0;
};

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
    // Drops everything queued and decoded; the next packet starts a new run. Packets read ahead
    // may only be taken off the queue and kept until takeDroppedInput. `step`: see FrameStep.
    virtual void seek(double seconds, FrameStep step = {}) = 0;
    // The packets the seeks so far took off the queue, handed over: the returned object owns
    // them (null when there are none). Freeing many seconds of read-ahead takes milliseconds,
    // which the media source spends where no seek waits for them. Any thread.
    virtual std::shared_ptr<void> takeDroppedInput() { return nullptr; }
    virtual void enqueuePacket(std::shared_ptr<Packet> packet) = 0;
    // The head of the output queue when there is one and `predicate` (if any) accepts it.
    virtual std::shared_ptr<MEFrame> nextFrame(const FramePredicate& predicate = {}) = 0;
    // The run of the output queue: how many times a seek (or shutdown) has emptied it. A frame
    // taken off it in an earlier run would have been dropped with it. Lock-free; any thread.
    virtual uint64_t outputRun() const { return 0; }
    // As nextFrame() without a predicate, also saying which run the frame was taken in (read with
    // the take itself, so a flush cannot fall between the two).
    virtual std::shared_ptr<MEFrame> takeFrame(uint64_t& run) {
        run = outputRun();
        return nextFrame();
    }
    virtual void shutdown() = 0;
    // Why the track's stream cannot be decoded at all (no decoder for its codec, or the decoder
    // would not open), as found when the track was made; null when it decodes. Any thread.
    virtual ErrorPtr decoderError() const { return nullptr; }
};

}  // namespace zv

#pragma once
// Told by a track pipeline about its queues. Called on whichever thread caused the change (read
// thread, decode thread, output threads), so implementations are thread-safe and must not call
// back into the track while holding a lock the track's callers might need.
namespace zv {

class PlayerItemTrackProtocol;

class CodecCapacityDelegate {
  public:
    virtual ~CodecCapacityDelegate() = default;
    // A packet or frame was queued or taken, or a seek emptied the queues.
    virtual void capacityChanged(PlayerItemTrackProtocol& track) = 0;
    // The track has decoded everything and its output queue is empty.
    virtual void trackFinished(PlayerItemTrackProtocol& track) = 0;
};

}  // namespace zv

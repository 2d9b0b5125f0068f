#pragma once
// Told by a track pipeline about its queues. Called on whichever thread caused the change (read
// thread, decode thread, the thread that took a frame: the main thread's pictures, the media
// source's sound feed worker; never the real-time audio thread), so implementations are
// thread-safe and must not call back into the track while holding a lock the track's callers
// might need.
#include <optional>

#include "engine/model/OrvPlayerErrorCode.h"

namespace zv {

class PlayerItemTrackProtocol;

// Where the outputs stand, for a video decoder that measures whether it keeps up.
struct PresentationClock {
    // The clock pictures are shown by, now (media seconds, the audio delay included).
    double clockSeconds = 0;
    // How late the last picture handed to the view was, past its due time (negative: early).
    // Pictures waiting in the output queue or drawn late show up here before the decoder sees
    // them late.
    double shownLatenessSeconds = 0;
};

class CodecCapacityDelegate {
  public:
    virtual ~CodecCapacityDelegate() = default;
    // A packet or frame was queued or taken, or a seek emptied the queues.
    virtual void capacityChanged(PlayerItemTrackProtocol& track) = 0;
    // The track has decoded everything and its output queue is empty.
    virtual void trackFinished(PlayerItemTrackProtocol& track) = 0;
    // A decoder of the track failed with `error`: the track decodes nothing more, and drops its
    // input, until the next seek or start of decoding. Once per failure, on the decoding thread.
    virtual void trackFailed(PlayerItemTrackProtocol& track, ErrorPtr error) {
        (void)track;
        (void)error;
    }
    // Where the outputs stand, while a running clock stands for them; nothing otherwise (no
    // sound, waiting for the first picture, a seek under way). Asked by the video decoding thread
    // for each picture it decodes, to learn whether it keeps up; must not block.
    virtual std::optional<PresentationClock> presentationClock() const { return std::nullopt; }
    // A frame step (FrameStep) lands on the picture of `seconds`: told on the decoding thread
    // just before that picture is queued, so the clock can stand at it when it is taken.
    virtual void frameStepLanded(PlayerItemTrackProtocol& track, double seconds) {
        (void)track;
        (void)seconds;
    }
    // A step back found no picture before the shown one between the key frame its seek went
    // to and the shown picture: true when the delegate seeks again from further back (the track
    // drops what it decodes until then); false lands on the first picture decoded.
    virtual bool frameStepMissed(PlayerItemTrackProtocol& track) {
        (void)track;
        return false;
    }
};

}  // namespace zv

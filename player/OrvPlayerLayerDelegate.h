#pragma once
#include "engine/model/MediaType.h"
#include "engine/model/OrvPlayerErrorCode.h"
#include "player/OrvPlayerState.h"

namespace zv {

class OrvPlayerLayer;

// What a player layer tells its host (the player view), always on the main thread.
class OrvPlayerLayerDelegate {
  public:
    virtual ~OrvPlayerLayerDelegate() = default;
    virtual void layerStateChanged(OrvPlayerLayer& layer, OrvPlayerState state) = 0;
    virtual void layerTimeChanged(OrvPlayerLayer& layer, double currentTime, double totalTime) = 0;
    // The one word of an end: the media played to its end (error null; a playlist has moved on
    // to its next entry already) or failed for good (the second player type failed too).
    virtual void layerFinished(OrvPlayerLayer& layer, ErrorPtr error) = 0;
    // bufferedCount: how many waits for data completed before this one; consumeTime: seconds
    // the wait took.
    virtual void layerBuffered(OrvPlayerLayer& layer, int bufferedCount, double consumeTime) = 0;
    // The stream of `type` does not play, for `error`, while the rest of the media plays on.
    virtual void layerTrackFailed(OrvPlayerLayer& layer, MediaType type, ErrorPtr error) {
        (void)layer;
        (void)type;
        (void)error;
    }
};

}  // namespace zv

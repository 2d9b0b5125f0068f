#pragma once
#include "engine/model/MediaType.h"
#include "engine/model/OrvPlayerErrorCode.h"

namespace zv {

class MediaPlayerProtocol;

// Callbacks from a player to its host (the player layer), always on the main thread.
class MediaPlayerDelegate {
  public:
    virtual ~MediaPlayerDelegate() = default;
    virtual void playerPrepared(MediaPlayerProtocol& player) = 0;
    virtual void playerStateChanged(MediaPlayerProtocol& player) = 0;
    virtual void playerBufferingChanged(MediaPlayerProtocol& player, int progress) = 0;
    virtual void playerLooped(MediaPlayerProtocol& player, int loopCount) = 0;
    virtual void playerFinished(MediaPlayerProtocol& player, ErrorPtr error) = 0;
    // The stream of `type` does not play, for `error`, while the rest of the media plays on.
    virtual void playerTrackFailed(MediaPlayerProtocol& player, MediaType type, ErrorPtr error) {
        (void)player;
        (void)type;
        (void)error;
    }
};

}  // namespace zv

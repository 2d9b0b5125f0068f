#pragma once
#include "engine/model/OrvPlayerErrorCode.h"
#include "player/OrvPlayerState.h"
#include "ui/PlayerButtonType.h"

namespace zv {

class PlayerView;

// What a player view tells an optional outside controller, on the main thread.
class PlayerControllerDelegate {
  public:
    virtual ~PlayerControllerDelegate() = default;
    virtual void playerStateDidChange(PlayerView& view, OrvPlayerState state) = 0;
    virtual void playerTimeDidChange(PlayerView& view, double currentTime, double totalTime) = 0;
    virtual void playerDidFinish(PlayerView& view, ErrorPtr error) = 0;
    // The controls faded in (true) or out.
    virtual void playerMaskDidShow(PlayerView& view, bool isShown) = 0;
    virtual void playerDidPressButton(PlayerView& view, PlayerButtonType type) = 0;
    virtual void playerBufferDidChange(PlayerView& view, int bufferedCount, double consumeTime) = 0;
};

}  // namespace zv

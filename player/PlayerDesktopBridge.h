#pragma once
// The player layer's room towards the desktop: what the desktop's media controls show (the
// now-playing information: duration, elapsed time, rate, language options and playing /
// paused / stopped), the remote media commands they send, and the keep-display-awake flag.
// It decides nothing: the session tells it what happened, and every remote command goes to the
// handler it was made with.
//
// Threads: main thread only. The remote commands arrive there and the session calls in there.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/desktop/RemoteCommandCenter.h"
#include "player/MediaPlayerProtocol.h"
#include "player/OrvPlayerState.h"

namespace zv {

class PlayerDesktopBridge {
  public:
    using CommandHandler =
        std::function<platform::RemoteCommandHandlerStatus(const platform::RemoteCommandEvent&)>;

    // Registers the layer's remote commands (play, pause, seeks, rate, position, language), each
    // sent to `handler` for as long as this bridge lives.
    explicit PlayerDesktopBridge(CommandHandler handler);
    ~PlayerDesktopBridge();
    PlayerDesktopBridge(const PlayerDesktopBridge&) = delete;
    PlayerDesktopBridge& operator=(const PlayerDesktopBridge&) = delete;

    // The display kept awake while playing, let sleep otherwise.
    void keepAwake(bool awake);
    // The desktop shows playing / paused / stopped for the layer's `state`; `stoppedAtPicture`:
    // the media failed after it opened and its last picture stands (shown as paused there).
    void showState(OrvPlayerState state, bool stoppedAtPicture);
    // The player opened its media: its duration, rate and audio languages.
    void publish(MediaPlayerProtocol& player);
    // The elapsed time set (a new pass from the start, a failure where the media stands).
    void setElapsed(double seconds);
    // A seek carried out: the desktop hears of it at once, not at the next tick.
    void elapsedJumped(double seconds);
    // The progress tick of a playing player: its elapsed time, or the information dropped when
    // there is none to update.
    void tick(MediaPlayerProtocol& player);
    // The rate the film plays at, whoever changed it.
    void setRate(float rate);
    // Nothing plays: no information.
    void clear();

  private:
    // The handler, held by the targets weakly: a command in flight as the bridge goes is dropped.
    std::shared_ptr<CommandHandler> handler_;
    std::vector<std::pair<platform::RemoteCommand, platform::RemoteCommandCenter::TargetToken>>
        targets_;
};

}  // namespace zv

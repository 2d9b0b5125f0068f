#pragma once
// Process-wide choice of player types. A player type is a registry entry: a name to compare by
// and a factory that makes a player from a URL and options. Written at start-up, read on the main
// thread when a layer needs a player.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "player/MediaPlayerProtocol.h"

namespace zv {

struct PlayerType {
    using Factory = std::function<std::shared_ptr<MediaPlayerProtocol>(
        const std::string& url, std::shared_ptr<OrvOptions> options)>;
    std::string name;
    Factory make;  // null while the type is known but not built into this program

    friend bool operator==(const PlayerType& a, const PlayerType& b) { return a.name == b.name; }
};

class OrvPlayerManager {
  public:
    static constexpr const char* kOrvMEPlayer = "OrvMEPlayer";
    static constexpr const char* kOrvAVPlayer = "OrvAVPlayer";

    // Registers (or replaces) the factory of a type; the player classes do this at start-up
    // (OrvMEPlayer::registerPlayerType here, OrvAVPlayer::registerPlayerType in sysplayer/, which
    // this library cannot see; sysplayer's selectPlayerTypes registers both).
    static void registerPlayerType(const std::string& name, PlayerType::Factory factory);
    // The registered type of that name; without a factory when none is registered.
    static PlayerType playerType(const std::string& name);

    // Default OrvAVPlayer: GStreamer's playbin once sysplayer/ has registered it; until then the
    // type has no factory and a layer reports that as the player's failure.
    static PlayerType firstPlayerType();
    static void setFirstPlayerType(const std::string& name);
    // Default none.
    static std::optional<PlayerType> secondPlayerType();
    static void setSecondPlayerType(std::optional<std::string> name);

    static bool backgroundPlaybackAllowed();
    static void setBackgroundPlaybackAllowed(bool allowed);

    // A new player of that type, or null when the type has no factory in this program.
    static std::shared_ptr<MediaPlayerProtocol> makePlayer(const PlayerType& type,
                                                           const std::string& url,
                                                           std::shared_ptr<OrvOptions> options);
};

}  // namespace zv

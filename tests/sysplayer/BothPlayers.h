#pragma once
// The two players side by side, for tests that hand both the same file: our engine's and the
// system player (GStreamer).
#include <memory>
#include <ostream>
#include <string>

#include "engine/model/OrvOptions.h"
#include "player/MediaPlayerProtocol.h"
#include "player/OrvMEPlayer.h"
#include "sysplayer/OrvAVPlayer.h"

namespace zv::test {

struct PlayerKind {
    const char* name;
    std::shared_ptr<MediaPlayerProtocol> (*make)(const std::string&, std::shared_ptr<OrvOptions>);
};

inline void PrintTo(const PlayerKind& kind, std::ostream* os) { *os << kind.name; }

inline const PlayerKind kBothPlayers[] = {
    {"engine",
     [](const std::string& url, std::shared_ptr<OrvOptions> o) {
         return std::shared_ptr<MediaPlayerProtocol>(OrvMEPlayer::make(url, std::move(o)));
     }},
    {"system",
     [](const std::string& url, std::shared_ptr<OrvOptions> o) {
         return std::shared_ptr<MediaPlayerProtocol>(OrvAVPlayer::make(url, std::move(o)));
     }},
};

}  // namespace zv::test

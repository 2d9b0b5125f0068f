#pragma once
#include <optional>

namespace zv {

// What a player button stands for; the value is also the button's tag.
enum class PlayerButtonType : int {
    play = 101,
    pause = 102,
    back = 103,
    down = 104,
    landscape = 105,
    replay = 106,
    lock = 107,
    browser = 108,
    fullscreen = 109,
};

inline std::optional<PlayerButtonType> playerButtonType(int tag) {
    if (tag < 101 || tag > 109) return std::nullopt;
    return PlayerButtonType(tag);
}

}  // namespace zv

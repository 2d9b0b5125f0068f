#pragma once
// The small control vocabulary the player interface is written in: control states (an option
// set) and control events (0-6). A UIButton keeps images and titles per state and target/action
// pairs per event; the time slider reports with the same event numbers.
#include <cstdint>
#include <optional>

namespace zv {

// Control states, an option set over an unsigned integer.
struct State {
    uint32_t rawValue = 0;

    static constexpr uint32_t kNormal = 1;
    static constexpr uint32_t kHighlighted = 2;
    static constexpr uint32_t kDisabled = 4;
    static constexpr uint32_t kSelected = 8;
    static constexpr uint32_t kFocused = 16;
    static constexpr uint32_t kApplication = 32;
    static constexpr uint32_t kReserved = 64;

    static constexpr State normal() { return {kNormal}; }
    static constexpr State highlighted() { return {kHighlighted}; }
    static constexpr State disabled() { return {kDisabled}; }
    static constexpr State selected() { return {kSelected}; }
    static constexpr State focused() { return {kFocused}; }
    static constexpr State application() { return {kApplication}; }
    static constexpr State reserved() { return {kReserved}; }

    constexpr bool contains(State other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr State operator|(State other) const { return {rawValue | other.rawValue}; }
    friend constexpr bool operator==(State a, State b) { return a.rawValue == b.rawValue; }
    friend constexpr bool operator<(State a, State b) { return a.rawValue < b.rawValue; }
};

// Control events by number. A mouse press on a UIButton performs event 1, or 4 when no action
// is stored under 1 (4 is the one the player views register); entering or leaving a button
// performs 6; the time slider reports its release as 1. 0 (drag began) and 3 (value changed)
// are handled by the player views but sent by nothing here.
enum class ControlEvent : int {
    event0 = 0,
    event1 = 1,
    event2 = 2,
    event3 = 3,
    event4 = 4,
    event5 = 5,
    event6 = 6,
};

inline std::optional<ControlEvent> controlEvent(int value) {
    if (value < 0 || value > 6) return std::nullopt;
    return ControlEvent(value);
}

}  // namespace zv

#pragma once
// The two clocks the engine uses: the monotonic media clock in seconds (statistics, the video
// clock) and the host clock in raw ticks with its tick ratio (the buffering throttle).
#include <cstdint>

namespace zv::platform {

// Seconds on a monotonic clock that never jumps; the origin is arbitrary but fixed per process.
double mediaClockSeconds();

// Host clock ticks; one tick lasts hostTickRatio().numerator / denominator nanoseconds.
uint64_t hostClockTicks();

struct HostTickRatio {
    uint32_t numerator;
    uint32_t denominator;
};
HostTickRatio hostTickRatio();

}  // namespace zv::platform

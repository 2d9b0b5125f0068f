#include "platform/dispatch/Clock.h"

#include <time.h>

namespace zv::platform {

namespace {
uint64_t monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

double mediaClockSeconds() { return static_cast<double>(monotonicNanoseconds()) * 1e-9; }

uint64_t hostClockTicks() { return monotonicNanoseconds(); }

// Ticks are nanoseconds here, so the ratio is 1/1.
HostTickRatio hostTickRatio() { return {1, 1}; }

}  // namespace zv::platform

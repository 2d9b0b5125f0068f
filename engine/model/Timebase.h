#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace zv {

// A stream's time base: a timestamp t lasts t * num / den seconds.
struct Timebase {
    int32_t num = 1;
    int32_t den = 1;

    // t * num in 64 bits; saturates instead of overflowing on absurd stream data.
    int64_t scaledValue(int64_t t) const {
        int64_t out = 0;
        if (__builtin_mul_overflow(t, int64_t(num), &out))
            return ((t < 0) != (num < 0)) ? std::numeric_limits<int64_t>::min()
                                          : std::numeric_limits<int64_t>::max();
        return out;
    }
    // NaN for a zero denominator, so comparisons against it fail rather than divide by zero.
    double seconds(int64_t t) const {
        if (den == 0) return std::numeric_limits<double>::quiet_NaN();
        return double(scaledValue(t)) / double(den);
    }
    friend bool operator==(const Timebase&, const Timebase&) = default;
};

// A time value with its own timescale, as outputs report the clock: value / timescale seconds.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 1;

    static MediaTime fromTimestamp(int64_t t, Timebase tb) { return {tb.scaledValue(t), tb.den}; }
    static MediaTime fromSeconds(double s, int32_t timescale = 1'000'000) {
        return {int64_t(std::llround(s * timescale)), timescale};
    }
    double seconds() const {
        if (timescale == 0) return std::numeric_limits<double>::quiet_NaN();
        return double(value) / double(timescale);
    }
};

}  // namespace zv

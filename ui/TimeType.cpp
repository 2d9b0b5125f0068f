#include "ui/TimeType.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zv {

namespace {

constexpr double kSecondSlack = 1e-3;

std::string printed(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// m counts the minutes of the whole time, so the full hours are taken out here: m = 125 with h = 2
// prints 05.
std::string hourText(double h, double m, double sec) {
    return printed("%.0f:%02.0f:%02.0f", h, m - 60 * h, sec);
}

std::string minText(double m, double sec) { return printed("%02.0f:%02.0f", m, sec); }

std::string millisecondText(double t) {
    // Beyond about 2.9e16 s the hundredths no longer fit in 64 bits.
    const int64_t c = t < 9.2e16 ? int64_t(t * 100) : int64_t(9.2e18);
    // Each field is a running total minus the part the next larger unit holds: 65.25 s gives c =
    // 6525, so mm = 1, ss = 65 - 60 = 5 and cc = 25.
    const int64_t hh = c / 360000 - (c / 21600000) * 60;
    const int64_t mm = c / 6000 - (c / 360000) * 60;
    const int64_t ss = c / 100 - (c / 6000) * 60;
    const int64_t cc = c % 100;
    if (hh <= 0) return printed("%02" PRId64 ":%02" PRId64 ".%02" PRId64, mm, ss, cc);
    return printed("%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64, hh, mm, ss, cc);
}

}  // namespace

std::string formatTime(TimeType type, double t, double longest) {
    // Not finite or negative: 0 (and never "-0" from a tiny negative time).
    if (!std::isfinite(t) || t < 0) t = 0;
    if (type == TimeType::millisecond) return millisecondText(t);
    // Whole seconds passed, as other players count: a film paused at 4.07 s is at 00:04, and
    // one of 59.9 s lasts 00:59. (A hair's breadth under a second counts as that second: times
    // come through sums of frame durations.)
    const double s = std::floor(t + kSecondSlack);
    const double m = std::floor(s / 60);
    const double h = std::floor(m / 60);
    const double sec = s - 60 * m;
    switch (type) {
        case TimeType::hour:
            return hourText(h, m, sec);
        case TimeType::minOrHour:
            // One format for the whole film: hours as soon as the film has them.
            return h > 0 || (std::isfinite(longest) && longest + kSecondSlack >= 3600)
                       ? hourText(h, m, sec)
                       : minText(m, sec);
        case TimeType::min:
        case TimeType::millisecond:
            break;
    }
    return minText(m, sec);
}

}  // namespace zv

#pragma once
// How the toolbar writes times. t is in seconds; the whole-second formats count the seconds
// rounded up.
//   min          "%02.0f:%02.0f"         minutes are not reduced: 2 h 5 min 3 s reads 125:03
//   hour         "%.0f:%02.0f:%02.0f"    1:00:00
//   minOrHour    hour from one hour on, else min (3599 s reads 59:59, 3599.2 s 1:00:00)
//   millisecond  hundredths: 01:05.25, and 1:00:00.00 from one hour on
#include <string>

namespace zv {

enum class TimeType { min, hour, minOrHour, millisecond };

// A time that is not finite, or below 0, is written as 0.
// `longest`: the longest time shown beside it (the film's duration), so that both are written in
// one format ("0:00:03 / 2:01:40", not "00:03 / 2:01:40").
std::string formatTime(TimeType type, double seconds, double longest = 0);

}  // namespace zv

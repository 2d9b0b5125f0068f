/*
 * Filters the media library's log messages by the engine-wide level, then formats each on the
 * stack and passes it to the platform log.
 */
#include "engine/model/LogLevel.h"

#include <cstdio>
#include <mutex>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/model/OrvOptions.h"
#include "platform/dispatch/Log.h"

namespace zv {

std::optional<LogLevel> logLevel(int value) {
    switch (value) {
        case 0:
        case 8:
        case 16:
        case 24:
        case 32:
        case 40:
        case 48:
        case 56:
            return LogLevel(value);
        default:
            return std::nullopt;
    }
}

// Lower numbers are more severe: with the level at 24, a 16 passes and a 32 is dropped.
bool logLevelPasses(int level) { return int(OrvOptions::logLevel.load()) >= level; }

void ffmpegLogCallback(void*, int level, const char* format, va_list args) {
    if (!format) return;
    if (!logLevelPasses(level)) return;
    char line[1024];
    // Formatting consumes the list it reads, so a copy keeps the caller's args usable.
    va_list copy;
    va_copy(copy, args);
    // Text beyond 1023 bytes is cut off.
    vsnprintf(line, sizeof(line), format, copy);
    va_end(copy);
    // The library's lines end in a newline of their own; the log adds one.
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (!text.empty()) platform::logMessage("ffmpeg", text);
}

void installFFmpegLogCallback() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ffmpegLogCallback); });
}

}  // namespace zv

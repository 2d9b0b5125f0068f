/*
 * Filters the media library's log messages by the engine-wide level and checks raw integers before
 * they become levels. The callback tests the level first, so dropped messages cost no formatting.
 */
#include "engine/model/LogLevel.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "engine/model/OrvOptions.h"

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

// Lower numbers are more severe: at warning (24), an error (16) passes and info (32) is dropped.
bool logLevelPasses(int level) { return int(OrvOptions::logLevel.load()) >= level; }

void ffmpegLogCallback(void*, int level, const char* format, va_list args) {
    if (!format) return;
    if (!logLevelPasses(level)) return;
    char line[1024];
    va_list copy;
    // Formatting uses up a va_list, so it works on a copy and the caller's args stay usable.
    va_copy(copy, args);
    vsnprintf(line, sizeof(line), format, copy);
    va_end(copy);
    // Read once, at the first message that passes; later changes to the environment have no
    // effect.
    static const bool toStderr = [] {
        const char* v = std::getenv("ZV_FFMPEG_LOG");
        return v && *v && *v != '0';
    }();
    if (toStderr) std::fputs(line, stderr);
}

void installFFmpegLogCallback() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ffmpegLogCallback); });
}

}  // namespace zv

#pragma once
#include <cstdarg>
#include <optional>

namespace zv {

// The media library's numeric log levels.
enum class LogLevel : int {
    panic = 0,
    fatal = 8,
    error = 16,
    warning = 24,
    info = 32,
    verbose = 40,
    debug = 48,
    trace = 56
};

std::optional<LogLevel> logLevel(int value);

// The callback installed for the whole process: messages above the engine-wide level are
// dropped; the rest are formatted and go to the "ffmpeg" log category (printed only under
// ZV_LOG=ffmpeg, like the system's own notes; never on stderr by default).
void ffmpegLogCallback(void* avcl, int level, const char* format, va_list args);
// Installs ffmpegLogCallback with av_log_set_callback (idempotent).
void installFFmpegLogCallback();
// True when a message of `level` passes the filter; exposed for the log callback's tests.
bool logLevelPasses(int level);

}  // namespace zv

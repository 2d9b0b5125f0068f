/*
 * Sends a diagnostic to the installed sink if there is one, otherwise to stderr when ZV_LOG names
 * its category. The sink is shared state behind one mutex: setLogSink swaps it and logMessage
 * copies it out before calling.
 */
#include "platform/dispatch/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace zv::platform {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& installedSink() {
    static LogSink sink;  // guarded by sinkMutex()
    return sink;
}

bool enabledOnStderr(std::string_view category) {
    // Read once, on the first call, so later changes to the variable have no effect.
    static const std::string wanted = [] {
        const char* v = std::getenv("ZV_LOG");
        return std::string(v ? v : "");
    }();
    if (wanted.empty()) return false;
    if (wanted == "all") return true;
    size_t at = 0;
    // With "audio,desktop" the passes compare [0,5) and [6,13), then `at` is 14 and the loop ends.
    // Names must match exactly; spaces are not trimmed.
    while (at <= wanted.size()) {
        size_t end = wanted.find(',', at);
        if (end == std::string::npos) end = wanted.size();
        if (std::string_view(wanted).substr(at, end - at) == category) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

void logMessage(std::string_view category, std::string_view text) {
    LogSink sink;
    {
        std::lock_guard lock(sinkMutex());
        // Copying lets the sink call setLogSink itself without deadlocking on this mutex.
        sink = installedSink();
    }
    if (sink) {
        sink(category, text);
        return;
    }
    if (!enabledOnStderr(category)) return;
    std::fprintf(stderr, "zv[%.*s]: %.*s\n", int(category.size()), category.data(),
                 int(text.size()), text.data());
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(installedSink(), std::move(sink));
}

}  // namespace zv::platform

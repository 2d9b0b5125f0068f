#pragma once
// Diagnostics the system notes about itself (a service lost, a fallback taken). Nothing is
// printed by default: ZV_LOG names the categories to print on stderr ("audio,desktop" or "all").
// A test may install its own sink to see what was said.
#include <functional>
#include <string_view>

namespace zv::platform {

// Any thread. The sink is called without a lock of ours held.
void logMessage(std::string_view category, std::string_view text);

// Replaces where messages go (an empty function restores stderr under ZV_LOG); returns the
// previous sink. Meant for tests; not for use while other threads log.
using LogSink = std::function<void(std::string_view category, std::string_view text)>;
LogSink setLogSink(LogSink sink);

}  // namespace zv::platform

#pragma once
// Thread names. Linux keeps at most 15 bytes of a thread's name; the engine's names are longer
// ("OrvPlayer_MEPlayerItem_read"), so the full name is kept per thread for our own use and the
// OS gets a truncated copy (what debuggers, top and crash reports show).
#include <cstddef>
#include <string>
#include <string_view>

namespace zv::platform {

// Bytes of a thread name the kernel keeps (16 with the terminating NUL).
inline constexpr std::size_t kMaxOsThreadNameBytes = 15;

// Names the calling thread: the full name for currentThreadName(), the truncated one for the OS.
void setCurrentThreadName(std::string_view name);

// The full name last given to the calling thread by setCurrentThreadName (empty if none).
std::string currentThreadName();

// The name the OS holds for the calling thread.
std::string currentOsThreadName();

// `name` cut to at most kMaxOsThreadNameBytes, never in the middle of a UTF-8 sequence.
std::string truncatedOsThreadName(std::string_view name);

}  // namespace zv::platform

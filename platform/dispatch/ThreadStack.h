#pragma once
// Stack sizes for threads that run media-library (FFmpeg) code.
//
// The engine's `decodeThreadStackSize` setting asks for 32768 bytes, taken from a platform whose
// media threads run little of the decoder on their own stack. Here the demuxers and software
// decoders run entirely on the operation's thread, and a stack overflow is a crash, so the setting
// is honoured as a request with a safe floor.
#include <algorithm>
#include <cstddef>

namespace zv::platform {

// MEASURED_PLACEHOLDER
inline constexpr std::size_t kMediaThreadMinStackBytes = 1024 * 1024;

// The stack size for a thread that runs FFmpeg code, given the size the caller asked for.
constexpr std::size_t mediaThreadStackSize(std::size_t requestedBytes) {
    return std::max(requestedBytes, kMediaThreadMinStackBytes);
}

}  // namespace zv::platform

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

// Measured with bench/media_thread_stack (FFmpeg 5.1, x86-64, optimised build): demux + decode +
// scale/resample used at most 49 KiB of the calling thread's stack (H.264 50480 bytes, AAC/MP3
// 18-23 KiB, HEVC 15 KiB), and H.264 decoding on a 32768-byte stack crashed with SIGSEGV. The
// floor is 1 MiB, about 20 times the measured peak: the network protocols (TLS, name lookup),
// other codecs and larger pictures were not measured, sanitizer builds need two to three times
// more, and untouched stack pages cost only address space.
inline constexpr std::size_t kMediaThreadMinStackBytes = 1024 * 1024;

// The stack size for a thread that runs FFmpeg code, given the size the caller asked for.
constexpr std::size_t mediaThreadStackSize(std::size_t requestedBytes) {
    return std::max(requestedBytes, kMediaThreadMinStackBytes);
}

}  // namespace zv::platform

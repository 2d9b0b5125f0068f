// Fuzz target: as fuzz_media_source, with seeks during playback. The input starts with a short
// header that says where and when to seek; the rest is the media file:
//   byte 0: number of seeks (low two bits, 0-3);
//   per seek, 3 bytes: the target in hundredths of a second (16 bits, little-endian), then how
//   many frames to pull before it is issued.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/MediaSourceRun.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::fuzz::initialiseEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t count = data[0] & 3u;
    size_t at = 1;
    std::vector<zv::fuzz::SeekRequest> seeks;
    for (size_t i = 0; i < count && at + 3 <= size; ++i, at += 3) {
        const unsigned hundredths = unsigned(data[at]) | unsigned(data[at + 1]) << 8;
        seeks.push_back({hundredths / 100.0, int(data[at + 2])});
    }
    zv::fuzz::playFromMemory(data + at, size - at, seeks);
    return 0;
}

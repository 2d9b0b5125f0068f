// Fuzz target: the whole input is a media file, opened, read and decoded through the media
// source with both tracks drained, as the player plays it from start to end.
#include <cstddef>
#include <cstdint>

#include "fuzz/MediaSourceRun.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zv::fuzz::initialiseEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zv::fuzz::playFromMemory(data, size, {});
    return 0;
}

#pragma once
// Plays one in-memory input through the media source the way the player would, as fast as the
// tracks deliver, until the source is done with it. Shared by the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::fuzz {

struct SeekRequest {
    double seconds = 0;   // the target
    int afterFrames = 0;  // issued once this many frames (both tracks) have been pulled
};

// Writes the bytes to an anonymous memory file and opens it by its /proc path, so they reach the
// demuxer through the media source's own file input, as a file on disk would. Returns when both
// tracks have drained, or the source has failed or settled in finished, and the item has closed.
void playFromMemory(const uint8_t* data, size_t size, const std::vector<SeekRequest>& seeks);

// Process-wide set-up for the targets (quiet media-library log).
void initialiseEngine();

}  // namespace zv::fuzz

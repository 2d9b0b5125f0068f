#pragma once
// The copy behind "Save this part…": the part of a film between two times, written as a new
// file of the film's own container by stream copy (no picture or sound is coded again). It
// starts at the key frame at or before the part's start, since a copied stream can only start
// at a picture that needs no other, and ends with the last packet before the part's end. Like
// the whole-file copy (MovieFileCopy.h) it writes a temporary file beside the destination and
// renames only a whole, flushed file over it; any failure or a cancel leaves the destination
// as it was.
//
// Threads: runs on the calling thread (the save's background queue). `cancel` is written by the
// main thread and read here between packets; `progress` is called on the calling thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/MovieFileCopy.h"

namespace zv {

// Progress is told in thousandths of the part.
inline constexpr std::uint64_t kMoviePartProgressSteps = 1000;

// Copies [startSeconds, endSeconds] of `source` to `destination`, whose name's extension
// chooses the container (the source's own). `progress(done)` counts up to
// kMoviePartProgressSteps. Status::sameFile for a destination that is the source.
MovieFileCopyResult copyMoviePart(const std::string& source, const std::string& destination,
                                  double startSeconds, double endSeconds,
                                  const std::function<void(std::uint64_t)>& progress,
                                  const std::atomic<bool>& cancel);

}  // namespace zv

#pragma once
// The byte copy behind the movie save: the source file goes into a temporary file beside the
// destination, and only a whole, flushed copy is renamed over the destination. Any read or write
// error (a full disk, a file size limit, an unwritable folder) or a cancel removes the temporary
// file and leaves the destination as it was.
//
// Threads: runs on the calling thread (the save's background queue). `cancel` is written by the
// main thread and read here between chunks; `progress` is called on the calling thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zv {

struct MovieFileCopyResult {
    enum class Status { copied, failed, cancelled, sameFile };
    Status status = Status::failed;
    int error = 0;            // errno of the failing call (failed only)
    std::uint64_t bytes = 0;  // bytes copied into the temporary file
};

// 256 KiB chunks: large enough that a 1 GB movie is not a quarter of a million system calls,
// small enough that a cancel and the progress title follow within a few milliseconds.
inline constexpr std::size_t kMovieCopyChunkBytes = 256 * 1024;

// Copies `source` to `destination` (replacing it once the copy is complete). Refuses, with
// Status::sameFile, a destination that is the source itself (also through another name).
// `progress(total)` follows each chunk written.
MovieFileCopyResult copyMovieFile(const std::string& source, const std::string& destination,
                                  const std::function<void(std::uint64_t)>& progress,
                                  const std::atomic<bool>& cancel,
                                  std::size_t chunkBytes = kMovieCopyChunkBytes);

// True when both paths name the same existing file.
bool isSameFile(const std::string& a, const std::string& b);

// Makes a private temporary file hidden beside `destination` (".name.XXXXXX" in its folder, so
// the final rename stays within one file system and is atomic) and returns its open descriptor,
// its path in `path`; -1 with errno set when it cannot be made.
int makeTemporaryBeside(const std::string& destination, std::string& path);

}  // namespace zv

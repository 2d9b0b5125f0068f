#pragma once
// Reads a local file for the demuxer through our own I/O context instead of FFmpeg's protocols:
//  - the demuxer can reach nothing but this one file (nested opens by playlists, references and
//    the like are refused), so a file's contents can never make the player fetch a URL or read
//    another file;
//  - reads from a pipe or device that never delivers wait in short polls and give up as soon as
//    the interrupt callback says so, so shutdown never hangs on I/O.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVIOContext;

namespace zv {

class LocalFileInput {
  public:
    // The file-system path of a file URL ("file:///a/b.mp4") or a plain path; empty for any other
    // URL (this system opens local files only).
    static std::string pathFromURL(const std::string& url);

    // Opens the file; on failure returns null and sets `result` to a negative media-library code.
    // `interrupted` is asked between polls while a read waits.
    static std::unique_ptr<LocalFileInput> open(const std::string& path,
                                                std::function<bool()> interrupted, int& result);
    ~LocalFileInput();
    LocalFileInput(const LocalFileInput&) = delete;
    LocalFileInput& operator=(const LocalFileInput&) = delete;

    // Demuxers whose input is a list of other files or addresses (HLS and DASH manifests, concat
    // lists), by their names in the media library: a local file may not make us read those.
    static bool isListFormat(const char* formatName);

    // Installs the I/O context on a demuxer context before it is opened, and refuses nested opens.
    void attach(AVFormatContext* ctx);
    // The I/O context (the demuxer's once attached); it lives as long as this input.
    AVIOContext* ioContext() const { return io_; }
    // The call that reads from the file: the system's read(2) unless one was put in here, as a
    // test does to fail reads where a failing disk would. Process-wide; null puts the system's
    // back. Called on the reading threads, so a replacement must be thread-safe.
    using ReadCall = ssize_t (*)(int fd, void* buffer, size_t bytes);
    static void setReadCall(ReadCall call);

    // Reading has come to the end of the file (a read met it, or a read or seek stood at it) at
    // some point since it was opened; on the thread that reads. A seek back does not undo it.
    bool reachedEnd() const { return reachedEnd_; }

  private:
    LocalFileInput(int fd, std::function<bool()> interrupted);
    static int readPacket(void* opaque, uint8_t* buf, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
    // Notes that reading stands at `offset` of the file.
    void noteOffset(int64_t offset);

    int fd_;
    std::function<bool()> interrupted_;
    AVIOContext* io_ = nullptr;
    bool reachedEnd_ = false;  // the reading thread only
};

}  // namespace zv

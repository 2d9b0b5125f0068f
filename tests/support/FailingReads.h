#pragma once
// A disk that cannot read part of one file: while a FailingReads lives, the media source's reads
// of that file fail with EIO from a chosen byte on (the bytes before it read as usual); every
// other file reads as usual. One at a time.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "engine/source/LocalFileInput.h"

namespace zv::test {

class FailingReads {
  public:
    FailingReads(const std::string& path, off_t failFrom) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) {
            device_ = st.st_dev;
            inode_ = st.st_ino;
        }
        failFrom_ = failFrom;
        LocalFileInput::setReadCall(&read);
    }
    ~FailingReads() { LocalFileInput::setReadCall(nullptr); }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

  private:
    static ssize_t read(int fd, void* buffer, size_t bytes) {
        struct stat st {};
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= 0 && fstat(fd, &st) == 0 && st.st_dev == device_.load() &&
            st.st_ino == inode_.load() && at + off_t(bytes) > failFrom_.load()) {
            if (at >= failFrom_.load()) {
                errno = EIO;
                return -1;
            }
            bytes = size_t(failFrom_.load() - at);  // what lies before the bad part reads
        }
        return ::read(fd, buffer, bytes);
    }
    // Written by the constructor before the call is installed; read by the reading threads.
    static inline std::atomic<dev_t> device_{0};
    static inline std::atomic<ino_t> inode_{0};
    static inline std::atomic<off_t> failFrom_{0};
};

}  // namespace zv::test

#include "app/MovieFileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zv {

namespace {

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes now and reports the close's own error (a deferred write error shows up here).
    int closeNow() {
        const int result = ::close(fd);
        fd = -1;
        return result;
    }
};

ssize_t readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int makeTemporaryBeside(const std::string& destination, std::string& path) {
    std::string pattern = folderOf(destination) + "/." + nameOf(destination) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) path = pattern;
    return fd;
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

MovieFileCopyResult copyMovieFile(const std::string& source, const std::string& destination,
                                  const std::function<void(std::uint64_t)>& progress,
                                  const std::atomic<bool>& cancel, std::size_t chunkBytes) {
    MovieFileCopyResult result;
    if (isSameFile(source, destination)) {
        result.status = MovieFileCopyResult::Status::sameFile;
        return result;
    }
    auto fail = [&result](int error) {
        result.status = MovieFileCopyResult::Status::failed;
        result.error = error;
        return result;
    };

    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return fail(errno);

    std::string tmpPath;
    Fd out(makeTemporaryBeside(destination, tmpPath));
    if (out.fd < 0) return fail(errno);
    auto failRemoving = [&](int error) {
        ::unlink(tmpPath.c_str());
        return fail(error);
    };

    // mkostemp makes the file private; a saved copy gets the destination's mode when it replaces
    // one, else the usual rw-r--r--.
    struct stat existing {};
    const mode_t mode =
        ::stat(destination.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    ::fchmod(out.fd, mode);

    const std::size_t chunk = chunkBytes == 0 ? kMovieCopyChunkBytes : chunkBytes;
    std::vector<char> buffer;  // only for the read/write way
    // The kernel copies between the files itself where it can (no trip through our memory);
    // where it cannot for these two files (another file system, a pipe), we read and write.
    bool inKernel = true;
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            ::unlink(tmpPath.c_str());
            result.status = MovieFileCopyResult::Status::cancelled;
            return result;
        }
        ssize_t n = -1;
        if (inKernel) {
            n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && result.bytes == 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                 errno == EBADF)) {
                inKernel = false;
                continue;
            }
            if (n < 0) return failRemoving(errno);
            // Some file systems answer 0 for files whose size they do not know; reading
            // confirms the end.
            if (n == 0 && result.bytes == 0) {
                inKernel = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(chunk);
            n = readSome(in.fd, buffer.data(), buffer.size());
            if (n < 0) return failRemoving(errno);
            if (n > 0 && !writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n)))
                return failRemoving(errno);
        }
        if (n == 0) break;  // end of file; a short read before it is just a short read
        result.bytes += static_cast<std::uint64_t>(n);
        if (progress) progress(result.bytes);
    }
    // The copy is on disk before it takes the destination's name, so a crash cannot leave a
    // destination that names an empty or partial file.
    if (::fdatasync(out.fd) != 0) return failRemoving(errno);
    if (out.closeNow() != 0) return failRemoving(errno);
    if (::rename(tmpPath.c_str(), destination.c_str()) != 0) return failRemoving(errno);
    result.status = MovieFileCopyResult::Status::copied;
    return result;
}

}  // namespace zv

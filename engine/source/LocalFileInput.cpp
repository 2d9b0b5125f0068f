#include "engine/source/LocalFileInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace zv {

namespace {
// 64 KiB reads: large enough that a 1080p stream costs few system calls.
constexpr int kIOBufferBytes = 64 * 1024;
// A waiting read looks at the interrupt callback this often.
constexpr int kPollMilliseconds = 50;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The replacement of read(2), if any (setReadCall). Written by whoever replaces it; read by the
// reading threads.
std::atomic<LocalFileInput::ReadCall> gReadCall{nullptr};

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}
}  // namespace

std::string LocalFileInput::pathFromURL(const std::string& url) {
    const std::string scheme = "file://";
    if (url.rfind(scheme, 0) == 0) {
        std::string rest = url.substr(scheme.size());
        // "file://localhost/x" and "file:///x" both name /x.
        if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
        if (rest.empty() || rest[0] != '/') return {};
        std::string path;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 &&
                hexValue(rest[i + 2]) >= 0) {
                path.push_back(char(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2])));
                i += 2;
            } else {
                path.push_back(rest[i]);
            }
        }
        return path;
    }
    // Any other URL ("http://...") is not a local file. Text without a scheme is a path: we open
    // it ourselves, so protocol prefixes such as "concat:" are just part of a file name.
    auto sep = url.find("://");
    if (sep != std::string::npos && sep > 0) {
        bool isScheme = true;
        for (size_t i = 0; i < sep; ++i) {
            char c = url[i];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
                isScheme = false;
        }
        if (isScheme) return {};
    }
    return url;
}

bool LocalFileInput::isListFormat(const char* name) {
    const std::string_view formats[] = {"hls", "applehttp", "dash", "concat"};
    return name && std::find(std::begin(formats), std::end(formats), std::string_view(name)) !=
                       std::end(formats);
}

std::unique_ptr<LocalFileInput> LocalFileInput::open(const std::string& path,
                                                     std::function<bool()> interrupted,
                                                     int& result) {
    // Non-blocking so that opening a pipe never waits for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result = AVERROR(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        result = AVERROR(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return nullptr;
    }
    const bool pollable = !S_ISREG(st.st_mode);
    if (!pollable) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<LocalFileInput> input(new LocalFileInput(fd, std::move(interrupted)));
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferBytes));
    if (buffer)
        input->io_ =
            avio_alloc_context(buffer, kIOBufferBytes, 0, input.get(), &LocalFileInput::readPacket,
                               nullptr, pollable ? nullptr : &LocalFileInput::seek);
    if (!input->io_) {
        av_free(buffer);
        result = AVERROR(ENOMEM);
        return nullptr;
    }
    result = 0;
    return input;
}

LocalFileInput::LocalFileInput(int fd, std::function<bool()> interrupted)
    : fd_(fd), interrupted_(std::move(interrupted)) {}

LocalFileInput::~LocalFileInput() {
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) ::close(fd_);
}

void LocalFileInput::attach(AVFormatContext* ctx) {
    ctx->pb = io_;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ctx->io_open = &refuseNestedOpen;
    // Demuxers that open nested inputs through their own context (concat and the like) inherit
    // this list rather than our io_open: naming no real protocol refuses them all.
    av_freep(&ctx->protocol_whitelist);
    ctx->protocol_whitelist = av_strdup("none");
}

void LocalFileInput::setReadCall(ReadCall call) { gReadCall.store(call); }

int LocalFileInput::readPacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<LocalFileInput*>(opaque);
    const ReadCall call = gReadCall.load();
    for (;;) {
        ssize_t n =
            call ? call(self->fd_, buf, size_t(size)) : ::read(self->fd_, buf, size_t(size));
        if (n > 0) {
            self->noteOffset(lseek(self->fd_, 0, SEEK_CUR));
            return int(n);
        }
        if (n == 0) {
            self->reachedEnd_ = true;
            return AVERROR_EOF;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return AVERROR(errno);
        if (self->interrupted_ && self->interrupted_()) return AVERROR_EXIT;
        pollfd pfd{self->fd_, POLLIN, 0};
        poll(&pfd, 1, kPollMilliseconds);
        if (self->interrupted_ && self->interrupted_()) return AVERROR_EXIT;
    }
}

int64_t LocalFileInput::seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<LocalFileInput*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return fstat(self->fd_, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    off_t r = lseek(self->fd_, off_t(offset), whence & ~AVSEEK_FORCE);
    if (r >= 0) self->noteOffset(r);
    return r < 0 ? AVERROR(errno) : int64_t(r);
}

void LocalFileInput::noteOffset(int64_t offset) {
    // A regular file's end is its size; whatever comes to it (a read or a skip over the last
    // atom) has gone through the whole file.
    struct stat st {};
    if (offset >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && offset >= st.st_size)
        reachedEnd_ = true;
}

}  // namespace zv

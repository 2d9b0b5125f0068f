/*
 * Turns a library result code into a value with readable text; the two shared values are built
 * once, on first use.
 */
#include "engine/model/AVError.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace zv {

AVError::AVError(int32_t c) : code(c) {
    char buf[64] = {0};
    av_strerror(c, buf, sizeof(buf));
    message = buf;
}

const AVError& AVError::tryAgain() {
    static const AVError value(AVERROR(EAGAIN));
    return value;
}

const AVError& AVError::endOfFile() {
    static const AVError value(AVERROR_EOF);
    return value;
}

}  // namespace zv

#pragma once
#include <cstdint>
#include <string>

namespace zv {

// A media-library result with its text. The try-again and end-of-file values are what the media
// source and the decoders compare library results with.
struct AVError {
    int32_t code = 0;
    std::string message;

    explicit AVError(int32_t c);
    static const AVError& tryAgain();   // -EAGAIN
    static const AVError& endOfFile();  // AVERROR_EOF
    friend bool operator==(const AVError&, const AVError&) = default;
};

}  // namespace zv

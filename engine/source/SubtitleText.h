#pragma once
// The text of a subtitle file as UTF-8: UTF-8 with or without its byte-order mark stays as it is
// (the mark dropped); UTF-16 with a byte-order mark is converted; anything else that is not valid
// UTF-8 is taken as Windows-1252, the usual 8-bit encoding of such files. Plain functions.
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

enum class SubtitleTextEncoding { utf8, utf16le, utf16be, windows1252 };

SubtitleTextEncoding subtitleTextEncoding(std::string_view bytes);
std::string subtitleTextAsUtf8(std::string_view bytes);
// Appends the code point `c` to `out` in UTF-8.
void appendUtf8(std::string& out, uint32_t c);

}  // namespace zv

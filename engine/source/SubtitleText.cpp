/*
 * Detects the encoding of a subtitle file's bytes and rewrites them as UTF-8. Byte-order marks are
 * tested first, then strict UTF-8 validity, and Windows-1252 comes last because it accepts any
 * bytes. Both conversions go through code points, which appendUtf8 encodes; what has no valid
 * character becomes U+FFFD, so damaged text never makes a conversion fail.
 */
#include "engine/source/SubtitleText.h"

#include <cstdint>

namespace zv {

namespace {
// Windows-1252's characters at 0x80..0x9F (0 where the code page has none); the rest of its upper
// half is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// One bad sequence rejects the whole text; empty input and plain ASCII pass.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = uint8_t(s[i]);
        int more = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must exist: 0xC3 at index 2 of 3 bytes gives 2 + 1 >= 3, a
        // character cut short.
        if (i + size_t(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto n = uint8_t(s[i + size_t(k)]);
            if ((n & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            code = (code << 6) | (n & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if ((more == 1 && code < 0x80) || (more == 2 && code < 0x800) ||
            (more == 3 && code < 0x10000) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> uint32_t {
        const auto a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        return bigEndian ? (uint32_t(a) << 8 | b) : (uint32_t(b) << 8 | a);
    };
    // A single byte left over at the end is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                // Only the high surrogate is replaced; `i` stays on it, so the next unit is
                // decoded on its own.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A low surrogate with no high one before it, or a high one as the last unit.
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}
}  // namespace

// Does not check `c`: callers must keep out surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

SubtitleTextEncoding subtitleTextEncoding(std::string_view bytes) {
    if (startsWith(bytes, "\xFF\xFE")) return SubtitleTextEncoding::utf16le;
    if (startsWith(bytes, "\xFE\xFF")) return SubtitleTextEncoding::utf16be;
    if (isValidUtf8(bytes)) return SubtitleTextEncoding::utf8;
    return SubtitleTextEncoding::windows1252;
}

std::string subtitleTextAsUtf8(std::string_view bytes) {
    switch (subtitleTextEncoding(bytes)) {
        case SubtitleTextEncoding::utf16le:
            return fromUtf16(bytes.substr(2), false);
        case SubtitleTextEncoding::utf16be:
            return fromUtf16(bytes.substr(2), true);
        case SubtitleTextEncoding::utf8:
            // The mark is itself valid UTF-8, so the detection lets it through and it is removed
            // here.
            if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
            return std::string(bytes);
        case SubtitleTextEncoding::windows1252:
            break;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto c = uint8_t(ch);
        uint32_t code = c;
        // From 0xA0 up, byte and code point are equal. Below that the table decides: 0x80 gives
        // U+20AC, while 0x81 has no entry and gives U+FFFD.
        if (c >= 0x80 && c < 0xA0)
            code = kWindows1252High[c - 0x80] ? kWindows1252High[c - 0x80] : 0xFFFD;
        appendUtf8(out, code);
    }
    return out;
}

}  // namespace zv

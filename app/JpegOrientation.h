#pragma once
// The orientation a JPEG asks to be shown in: the EXIF orientation tag (0x0112 in the first image
// directory of the "Exif" APP1 segment), read and written in the file's bytes without decoding
// anything. Writing touches only that segment: the tag's two bytes where the directory has it, a
// copy of the directory with the tag added where it has none (appended to the segment, the old
// one left unused, so no offset elsewhere in the segment moves), or a new APP1 holding only the
// tag in a JPEG without one. The compressed picture and every other segment stay byte for byte.
//
// Threads: plain functions on bytes; any thread.
#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

namespace zv {

class JpegOrientation {
  public:
    // An orientation as what it does to the stored pixels to show them: mirrored left to right
    // first (when `mirrored`), then turned `quarterTurns` clockwise.
    struct Turn {
        int quarterTurns = 0;
        bool mirrored = false;
        friend bool operator==(const Turn&, const Turn&) = default;
    };
    // The tag's value (1 to 8) for a turn, and back (anything else reads as 1, upright).
    static int tagOf(Turn turn);
    static Turn turnOf(int tag);

    // The tag in `jpeg`; none when it has no EXIF or no tag there (shown upright then). An error
    // text when the bytes are not a JPEG or its EXIF cannot be read.
    static std::variant<std::optional<int>, QString> read(const QByteArray& jpeg);
    // `jpeg` with its orientation tag set to `tag` (1 to 8), or an error text (not a JPEG, an
    // EXIF segment that cannot be read, or no room left in it).
    static std::variant<QByteArray, QString> write(const QByteArray& jpeg, int tag);
};

}  // namespace zv

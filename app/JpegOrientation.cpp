#include "app/JpegOrientation.h"

#include <array>
#include <cstdint>

#include "app/Translations.h"

namespace zv {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr int kEntryBytes = 12;
// A segment's length field counts itself and is 16 bits: this much payload at most.
constexpr int kMaxSegmentPayload = 0xffff - 2;
const QByteArray kExifHeader("Exif\0\0", 6);

// Mirrored, turns -> tag. Tag 2 mirrors left to right; 4 (upside-down mirror) is that turned
// half way; 5 and 7 are the two diagonal mirrors.
constexpr std::array<std::array<int, 4>, 2> kTags = {{{1, 6, 3, 8}, {2, 7, 4, 5}}};

quint8 byteAt(const QByteArray& b, qsizetype at) { return quint8(b[at]); }

// The TIFF data inside the EXIF segment, read in its own byte order.
struct Tiff {
    QByteArray data;
    bool bigEndian = false;

    bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at + n <= data.size(); }
    std::uint16_t u16(qsizetype at) const {
        const unsigned a = byteAt(data, at), b = byteAt(data, at + 1);
        return std::uint16_t(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    std::uint32_t u32(qsizetype at) const {
        const std::uint32_t hi = u16(at), lo = u16(at + 2);
        return bigEndian ? (hi << 16) | lo : (lo << 16) | hi;
    }
    void put16(QByteArray& out, qsizetype at, std::uint16_t v) const {
        out[at] = char(bigEndian ? v >> 8 : v & 0xff);
        out[at + 1] = char(bigEndian ? v & 0xff : v >> 8);
    }
    void put32(QByteArray& out, qsizetype at, std::uint32_t v) const {
        put16(out, at, std::uint16_t(bigEndian ? v >> 16 : v & 0xffff));
        put16(out, at + 2, std::uint16_t(bigEndian ? v & 0xffff : v >> 16));
    }
};

// Where the first image directory (IFD0) lies in the TIFF data, with its entry count; none when
// the data is not TIFF or the directory runs past its end.
struct Directory {
    qsizetype at = 0;
    int count = 0;
};

std::optional<Tiff> tiffOf(const QByteArray& data) {
    if (data.size() < 8) return std::nullopt;
    Tiff tiff{data, false};
    if (data.startsWith("MM"))
        tiff.bigEndian = true;
    else if (!data.startsWith("II"))
        return std::nullopt;
    if (tiff.u16(2) != 42) return std::nullopt;
    return tiff;
}

std::optional<Directory> firstDirectory(const Tiff& tiff) {
    const qsizetype at = tiff.u32(4);
    if (!tiff.has(at, 2)) return std::nullopt;
    const int count = tiff.u16(at);
    if (!tiff.has(at + 2, qsizetype(count) * kEntryBytes + 4)) return std::nullopt;
    return Directory{at, count};
}

// The entry of the orientation tag in the directory, if it has one of the expected shape.
std::optional<qsizetype> orientationEntry(const Tiff& tiff, const Directory& dir) {
    for (int i = 0; i < dir.count; ++i) {
        const qsizetype entry = dir.at + 2 + qsizetype(i) * kEntryBytes;
        if (tiff.u16(entry) == kOrientationTag && tiff.u16(entry + 2) == kShortType &&
            tiff.u32(entry + 4) == 1)
            return entry;
    }
    return std::nullopt;
}

// The segments before the compressed picture.
struct Layout {
    qsizetype exifAt = -1;     // the EXIF APP1's marker, if there is one
    qsizetype exifLength = 0;  // its length field (payload + 2)
    qsizetype insertAt = 2;    // where a new APP1 goes: after SOI and the JFIF APP0s
};

std::optional<Layout> layoutOf(const QByteArray& jpeg) {
    if (jpeg.size() < 4 || byteAt(jpeg, 0) != 0xff || byteAt(jpeg, 1) != 0xd8) return std::nullopt;
    Layout layout;
    qsizetype at = 2;
    bool leadingApp0 = true;
    while (at + 4 <= jpeg.size()) {
        if (byteAt(jpeg, at) != 0xff) return std::nullopt;
        const quint8 marker = byteAt(jpeg, at + 1);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        // Start of scan or end of image: the header segments are over.
        if (marker == 0xda || marker == 0xd9) return layout;
        const qsizetype length = (qsizetype(byteAt(jpeg, at + 2)) << 8) | byteAt(jpeg, at + 3);
        if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
        if (marker == 0xe0 && leadingApp0) {
            layout.insertAt = at + 2 + length;
        } else {
            leadingApp0 = false;
        }
        if (marker == 0xe1 && layout.exifAt < 0 &&
            jpeg.mid(at + 4, kExifHeader.size()) == kExifHeader) {
            layout.exifAt = at;
            layout.exifLength = length;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

QString unreadable() { return localized("Rotation.exifUnreadable"); }

QByteArray segment(const QByteArray& tiff) {
    QByteArray out;
    const qsizetype length = 2 + kExifHeader.size() + tiff.size();
    out.append(char(0xff)).append(char(0xe1));
    out.append(char(length >> 8)).append(char(length & 0xff));
    out.append(kExifHeader).append(tiff);
    return out;
}

}  // namespace

int JpegOrientation::tagOf(Turn turn) {
    return kTags[turn.mirrored ? 1 : 0][std::size_t(((turn.quarterTurns % 4) + 4) % 4)];
}

JpegOrientation::Turn JpegOrientation::turnOf(int tag) {
    for (int m = 0; m < 2; ++m)
        for (int q = 0; q < 4; ++q)
            if (kTags[std::size_t(m)][std::size_t(q)] == tag) return Turn{q, m == 1};
    return Turn{};
}

std::variant<std::optional<int>, QString> JpegOrientation::read(const QByteArray& jpeg) {
    const auto layout = layoutOf(jpeg);
    if (!layout) return unreadable();
    if (layout->exifAt < 0) return std::optional<int>();
    const auto tiff = tiffOf(jpeg.mid(layout->exifAt + 4 + kExifHeader.size(),
                                      layout->exifLength - 2 - kExifHeader.size()));
    const auto dir = tiff ? firstDirectory(*tiff) : std::nullopt;
    if (!dir) return unreadable();
    const auto entry = orientationEntry(*tiff, *dir);
    if (!entry) return std::optional<int>();
    return std::optional<int>(tiff->u16(*entry + 8));
}

std::variant<QByteArray, QString> JpegOrientation::write(const QByteArray& jpeg, int tag) {
    if (tag < 1 || tag > 8) return unreadable();
    const auto layout = layoutOf(jpeg);
    if (!layout) return unreadable();
    if (layout->exifAt < 0) {
        // A TIFF header in big-endian order and one directory of one entry, the tag.
        Tiff tiff{QByteArray("MM\0\x2a\0\0\0\x08", 8), true};
        QByteArray data = tiff.data;
        data.append(QByteArray(2 + kEntryBytes + 4, '\0'));
        tiff.put16(data, 8, 1);
        tiff.put16(data, 10, kOrientationTag);
        tiff.put16(data, 12, kShortType);
        tiff.put32(data, 14, 1);
        tiff.put16(data, 18, std::uint16_t(tag));
        QByteArray out = jpeg;
        out.insert(layout->insertAt, segment(data));
        return out;
    }
    const qsizetype tiffAt = layout->exifAt + 4 + kExifHeader.size();
    const auto tiff = tiffOf(jpeg.mid(tiffAt, layout->exifLength - 2 - kExifHeader.size()));
    const auto dir = tiff ? firstDirectory(*tiff) : std::nullopt;
    if (!dir) return unreadable();
    if (const auto entry = orientationEntry(*tiff, *dir)) {
        // In place: the two bytes of the value (a short sits at the start of the value field).
        QByteArray out = jpeg;
        tiff->put16(out, tiffAt + *entry + 8, std::uint16_t(tag));
        return out;
    }
    // No tag: the directory again with it, in tag order, at the end of the TIFF data; the header
    // points to the copy. The entries' values elsewhere stay where they are.
    QByteArray data = tiff->data;
    if (data.size() % 2) data.append('\0');  // directories start on a word boundary
    const qsizetype copyAt = data.size();
    const int count = dir->count + 1;
    data.append(QByteArray(2 + qsizetype(count) * kEntryBytes + 4, '\0'));
    tiff->put16(data, copyAt, std::uint16_t(count));
    qsizetype to = copyAt + 2;
    bool placed = false;
    for (int i = 0; i < dir->count; ++i) {
        const qsizetype from = dir->at + 2 + qsizetype(i) * kEntryBytes;
        if (!placed && tiff->u16(from) > kOrientationTag) {
            tiff->put16(data, to, kOrientationTag);
            tiff->put16(data, to + 2, kShortType);
            tiff->put32(data, to + 4, 1);
            tiff->put16(data, to + 8, std::uint16_t(tag));
            to += kEntryBytes;
            placed = true;
        }
        data.replace(to, kEntryBytes, tiff->data.mid(from, kEntryBytes));
        to += kEntryBytes;
    }
    if (!placed) {
        tiff->put16(data, to, kOrientationTag);
        tiff->put16(data, to + 2, kShortType);
        tiff->put32(data, to + 4, 1);
        tiff->put16(data, to + 8, std::uint16_t(tag));
        to += kEntryBytes;
    }
    // The next directory (the thumbnail's) as the original pointed to it.
    data.replace(to, 4, tiff->data.mid(dir->at + 2 + qsizetype(dir->count) * kEntryBytes, 4));
    tiff->put32(data, 4, std::uint32_t(copyAt));
    if (kExifHeader.size() + data.size() > kMaxSegmentPayload)
        return localized("Rotation.exifFull");
    QByteArray out = jpeg;
    out.replace(layout->exifAt, 2 + layout->exifLength, segment(data));
    return out;
}

}  // namespace zv

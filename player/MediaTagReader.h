#pragma once
// Reads what a media file says about itself: title, artist, album, album artist and the
// attached cover picture, from FFmpeg's reading of its tags (ID3v1 and ID3v2 in every text
// encoding, Vorbis comments in FLAC and Ogg, MP4 atoms, Matroska tags). Texts come back as
// UTF-8; a value that is not valid UTF-8 (a Latin-1 tag where UTF-8 belongs) is read as
// Latin-1. Only the file's header is read (and, for MP3, its ID3v1 trailer), through
// LocalFileInput, so a file can point the reader at nothing else.
//
// Threads: any; each call opens the file on its own. It blocks for as long as the file's
// header takes to read (a local file: milliseconds).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv {

struct MediaTags {
    std::string title;  // empty when the file names none
    std::string artist;
    std::string album;
    std::string albumArtist;
    std::vector<uint8_t> cover;  // the picture file's bytes (PNG, JPEG, ...); empty when none
    std::string coverMimeType;   // "image/png", "image/jpeg", ...; empty when unknown
};

class MediaTagReader {
  public:
    // The tags of the file at `pathOrUrl` (a path or a file URL); none when it cannot be read as
    // media. A media file without tags gives empty fields.
    static std::optional<MediaTags> read(const std::string& pathOrUrl);

    // `text` as valid UTF-8: kept when it is, read as Latin-1 otherwise; spaces and NULs at the
    // ends dropped.
    static std::string toUtf8(const std::string& text);
};

}  // namespace zv

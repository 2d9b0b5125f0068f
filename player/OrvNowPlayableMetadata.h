#pragma once
// What the desktop's now-playing display shows about a resource: title, artist, album, cover.
// A plain value; to be published it becomes a now-playing dictionary.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/desktop/NowPlayingInfo.h"

namespace zv {

struct OrvNowPlayableMetadata {
    std::optional<uint64_t> mediaType;  // the platform's now-playing media type
    std::optional<bool> isLiveStream;
    std::string title;
    std::optional<std::string> artist;
    std::optional<platform::MediaItemArtwork> artwork;
    std::optional<std::string> albumArtist;
    std::optional<std::string> albumTitle;

    // One entry per present field; the title is always there.
    platform::NowPlayingInfo nowPlayableDictionary() const;

    friend bool operator==(const OrvNowPlayableMetadata&, const OrvNowPlayableMetadata&) = default;
};

}  // namespace zv

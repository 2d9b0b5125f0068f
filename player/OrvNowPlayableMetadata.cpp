/*
 * Turns the metadata into dictionary entries, leaving out the key of an unset optional, so an
 * artist set to an empty string still gets an entry while an unset one gets none.
 */
#include "player/OrvNowPlayableMetadata.h"

namespace zv {

platform::NowPlayingInfo OrvNowPlayableMetadata::nowPlayableDictionary() const {
    namespace Key = platform::NowPlayingKey;
    platform::NowPlayingInfo info;
    if (mediaType) info[Key::kMediaType] = *mediaType;
    if (isLiveStream) info[Key::kIsLiveStream] = *isLiveStream;
    info[Key::kTitle] = title;
    if (artist) info[Key::kArtist] = *artist;
    if (artwork) info[Key::kArtwork] = *artwork;
    if (albumArtist) info[Key::kAlbumArtist] = *albumArtist;
    if (albumTitle) info[Key::kAlbumTitle] = *albumTitle;
    return info;
}

}  // namespace zv

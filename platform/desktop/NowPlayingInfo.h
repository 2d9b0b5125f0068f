#pragma once
// The now-playing dictionary: its keys, the types of its values, and a typed read. Header only,
// so that the headless engine can build dictionaries without the desktop library.
#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv::platform {

// Property keys of the dictionary and the types of their values.
namespace NowPlayingKey {
inline constexpr const char* kMediaType = "mediaType";                      // uint64_t
inline constexpr const char* kIsLiveStream = "isLiveStream";                // bool
inline constexpr const char* kTitle = "title";                              // std::string
inline constexpr const char* kArtist = "artist";                            // std::string
inline constexpr const char* kArtwork = "artwork";                          // MediaItemArtwork
inline constexpr const char* kAlbumArtist = "albumArtist";                  // std::string
inline constexpr const char* kAlbumTitle = "albumTitle";                    // std::string
inline constexpr const char* kPlaybackDuration = "playbackDuration";        // double, seconds
inline constexpr const char* kElapsedPlaybackTime = "elapsedPlaybackTime";  // double, seconds
inline constexpr const char* kPlaybackRate = "playbackRate";                // double
inline constexpr const char* kAvailableLanguageOptions =
    "availableLanguageOptions";  // std::vector<MediaSelectionOptionGroup>
inline constexpr const char* kCurrentLanguageOptions =
    "currentLanguageOptions";  // std::vector<MediaSelectionOption>
}  // namespace NowPlayingKey

// Cover art: where the picture is (file or web URL); publishers hand the URL on.
struct MediaItemArtwork {
    std::string url;
    friend bool operator==(const MediaItemArtwork&, const MediaItemArtwork&) = default;
};

enum class MediaSelectionOptionType { audible, legible };

// One selectable language of the media.
struct MediaSelectionOption {
    MediaSelectionOptionType type = MediaSelectionOptionType::audible;
    std::string languageTag;
    std::vector<std::string> characteristics;
    std::string displayName;
    std::string identifier;
    friend bool operator==(const MediaSelectionOption&, const MediaSelectionOption&) = default;
};

struct MediaSelectionOptionGroup {
    std::vector<MediaSelectionOption> options;
    std::optional<MediaSelectionOption> defaultOption;
    bool allowEmptySelection = false;
    friend bool operator==(const MediaSelectionOptionGroup&,
                           const MediaSelectionOptionGroup&) = default;
};

using NowPlayingInfo = std::map<std::string, std::any>;

// Typed read of one entry; none when absent or of another type.
template <class T>
std::optional<T> nowPlayingValue(const NowPlayingInfo& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    if (auto* v = std::any_cast<T>(&it->second)) return *v;
    return std::nullopt;
}

}  // namespace zv::platform

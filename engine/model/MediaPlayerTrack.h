#pragma once
// The read-only description of one stream, as a player offers it to its host.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/model/MediaType.h"

namespace zv {

// The platform's media-type identifiers: the text a track and its decode queue are named by.
inline const char* mediaTypeIdentifier(MediaType type) {
    switch (type) {
        case MediaType::audio:
            return "soun";
        case MediaType::video:
            return "vide";
        case MediaType::subtitle:
            return "sbtl";
    }
    return "";
}

class MediaPlayerTrack {
  public:
    virtual ~MediaPlayerTrack() = default;
    virtual std::string name() const = 0;
    virtual std::optional<std::string> language() const = 0;
    virtual MediaType mediaType() const = 0;
    virtual uint32_t codecType() const = 0;  // four-character code
    virtual float nominalFrameRate() const = 0;
    virtual double rotation() const = 0;                        // degrees, clockwise
    virtual int64_t bitRate() const = 0;                        // bits per second
    virtual std::pair<double, double> naturalSize() const = 0;  // width, height in pixels
    virtual bool isEnabled() const = 0;
    virtual int32_t bitDepth() const = 0;
    virtual std::optional<std::string> colorPrimaries() const = 0;
    virtual std::optional<std::string> transferFunction() const = 0;
    virtual std::optional<std::string> yCbCrMatrix() const = 0;
    // False for a track that could not be read (a malformed subtitle stream or file): it is
    // still listed, so the user sees it exists, but cannot be chosen.
    virtual bool isPlayable() const { return true; }
};

}  // namespace zv

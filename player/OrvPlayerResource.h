#pragma once
// What a video player view is asked to play: a named item with an optional cover, one or more
// alternative sources and the metadata for the now-playing display. Resources are equal when
// their sources are, in order; names, covers and metadata do not count.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/OrvNowPlayableMetadata.h"
#include "player/OrvPlayerResourceDefinition.h"

namespace zv {

class OrvPlayerResource {
  public:
    // The metadata starts as the name for title and nothing else.
    OrvPlayerResource(std::string name,
                      std::vector<std::shared_ptr<OrvPlayerResourceDefinition>> definitions,
                      std::optional<std::string> cover = std::nullopt);
    // One source with an empty label.
    OrvPlayerResource(std::string url, std::shared_ptr<OrvOptions> options, std::string name,
                      std::optional<std::string> cover = std::nullopt);

    const std::string& name() const { return name_; }
    const std::optional<std::string>& cover() const { return cover_; }
    const std::vector<std::shared_ptr<OrvPlayerResourceDefinition>>& definitions() const {
        return definitions_;
    }
    const std::optional<OrvNowPlayableMetadata>& nowPlayingInfo() const { return nowPlayingInfo_; }
    void setNowPlayingInfo(std::optional<OrvNowPlayableMetadata> info) {
        nowPlayingInfo_ = std::move(info);
    }

    size_t hash() const;
    friend bool operator==(const OrvPlayerResource& a, const OrvPlayerResource& b);

  private:
    std::string name_;
    std::optional<std::string> cover_;
    std::vector<std::shared_ptr<OrvPlayerResourceDefinition>> definitions_;
    std::optional<OrvNowPlayableMetadata> nowPlayingInfo_;
};

}  // namespace zv

/*
 * Builds a playable item from its sources and defines equality and hash over those sources alone,
 * so that equal resources hash alike.
 */
#include "player/OrvPlayerResource.h"

namespace zv {

namespace {
OrvNowPlayableMetadata titleOnly(const std::string& name) {
    OrvNowPlayableMetadata metadata;
    metadata.title = name;
    return metadata;
}
}  // namespace

OrvPlayerResource::OrvPlayerResource(
    std::string name, std::vector<std::shared_ptr<OrvPlayerResourceDefinition>> definitions,
    std::optional<std::string> cover)
    : name_(std::move(name)),
      cover_(std::move(cover)),
      definitions_(std::move(definitions)),
      nowPlayingInfo_(titleOnly(name_)) {}

OrvPlayerResource::OrvPlayerResource(std::string url, std::shared_ptr<OrvOptions> options,
                                     std::string name, std::optional<std::string> cover)
    : OrvPlayerResource(
          std::move(name),
          {std::make_shared<OrvPlayerResourceDefinition>(std::move(url), "", std::move(options))},
          std::move(cover)) {}

size_t OrvPlayerResource::hash() const {
    // Boost's combine: order matters, as it does for equality.
    size_t h = std::hash<size_t>{}(definitions_.size());
    for (const auto& d : definitions_) {
        // A null entry adds 0 but is still mixed in, so its position counts; two nulls compare
        // equal below and so must hash alike.
        const size_t part = d ? d->hash() : 0;
        h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

bool operator==(const OrvPlayerResource& a, const OrvPlayerResource& b) {
    if (a.definitions_.size() != b.definitions_.size()) return false;
    for (size_t i = 0; i < a.definitions_.size(); ++i) {
        const auto& x = a.definitions_[i];
        const auto& y = b.definitions_[i];
        // The same object, or null on both sides, is equal at once; after this a single null means
        // unequal.
        if (x == y) continue;
        if (!x || !y || !(*x == *y)) return false;
    }
    return true;
}

}  // namespace zv

/*
 * Holds the wished on/off state of each stream and transfers it to the streams later. reset fills
 * the list, the two change methods edit it and raise a flag, and apply acts only when the flag is
 * up. Entries match the tracks by index, so all calls need the same track list in the same order.
 */
#include "engine/source/WantedStreams.h"

#include <optional>

#include "engine/decode/AssetTrack.h"
#include "engine/source/SourceTracks.h"

namespace zv {

void WantedStreams::reset(const SourceTracks& tracks) {
    std::lock_guard lock(mutex_);
    wanted_.clear();
    for (auto& t : tracks.assets) wanted_.push_back(isStreamEnabled(t->stream()));
    changed_ = false;
}

bool WantedStreams::enableOnly(const SourceTracks& tracks,
                               const std::shared_ptr<AssetTrack>& asset) {
    std::lock_guard lock(mutex_);
    bool found = false;
    for (size_t i = 0; i < tracks.assets.size() && i < wanted_.size(); ++i)
        found = found || tracks.assets[i] == asset;
    // An unknown asset changes nothing and raises no flag.
    if (!found) return false;
    for (size_t i = 0; i < tracks.assets.size() && i < wanted_.size(); ++i)
        if (tracks.assets[i]->mediaType() == asset->mediaType())
            wanted_[i] = tracks.assets[i] == asset;
    changed_ = true;
    return true;
}

void WantedStreams::switchVideoBitRate(const SourceTracks& tracks, int64_t from, int64_t to) {
    std::optional<size_t> oldVideo, newVideo;
    for (size_t i = 0; i < tracks.assets.size(); ++i) {
        const auto& t = *tracks.assets[i];
        if (t.mediaType() != MediaType::video) continue;
        if (!oldVideo && t.bitRate() == from) oldVideo = i;
        if (!newVideo && t.bitRate() == to) newVideo = i;
    }
    std::lock_guard lock(mutex_);
    // Off comes before on, so a stream matching both rates stays on.
    if (oldVideo && *oldVideo < wanted_.size()) wanted_[*oldVideo] = false;
    if (newVideo && *newVideo < wanted_.size()) wanted_[*newVideo] = true;
    changed_ = true;
}

void WantedStreams::apply(const SourceTracks& tracks) {
    // Cleared before the copy: a change arriving later raises the flag again for the next call.
    if (!changed_.exchange(false)) return;
    std::vector<bool> wanted;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the streams are set without holding the lock.
        wanted = wanted_;
    }
    for (size_t i = 0; i < tracks.assets.size() && i < wanted.size(); ++i)
        setStreamEnabled(tracks.assets[i]->stream(), wanted[i]);
}

}  // namespace zv

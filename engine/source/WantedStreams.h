#pragma once
// Which of a file's streams the demuxer is to hand on. Selection and bit-rate adaptation ask for a
// change from any thread; the read thread makes it, between packets, on the streams' discard
// settings. The demuxer reads those settings while it reads (some demuxers read them twice for
// one packet and lose the packet when they change in between), and the close operation frees the
// streams: so no thread but the demuxer's own touches them.
//
// Threads: enableOnly and switchVideoBitRate from any thread (the caller's, decode, output and
// snapshot threads); reset on the open thread, apply on the read thread.
// Shared state: wanted_ under mutex_ (held only to change or copy it); changed_ atomic, set by
// the writers, cleared by apply.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

class AssetTrack;
struct SourceTracks;

class WantedStreams {
  public:
    // Open thread, before the tracks are published: the streams as the open chose them.
    void reset(const SourceTracks& tracks);
    // `asset`'s stream, and no other of its kind; false when `asset` is not one of `tracks`.
    bool enableOnly(const SourceTracks& tracks, const std::shared_ptr<AssetTrack>& asset);
    // The first video stream of bit rate `to` instead of the first of bit rate `from`.
    void switchVideoBitRate(const SourceTracks& tracks, int64_t from, int64_t to);
    // Read thread, between packets: the streams' discard settings as asked for, if that changed.
    void apply(const SourceTracks& tracks);

  private:
    std::mutex mutex_;  // guards wanted_
    // Whether each of the tracks' assets is to be handed on, in their order.
    std::vector<bool> wanted_;
    std::atomic<bool> changed_{false};
};

}  // namespace zv

#pragma once
// A demuxed packet. Its media-library packet record comes from the shared pool and goes back to
// it (payload dropped) when the last holder releases the packet.
#include <cstdint>
#include <memory>

#include "engine/model/ObjectQueueItem.h"

struct AVPacket;

namespace zv {

class TrackProtocol;

// Owns one media-library packet record for its whole life.
class AVPacketWrap {
  public:
    AVPacketWrap();
    ~AVPacketWrap();
    AVPacketWrap(const AVPacketWrap&) = delete;
    AVPacketWrap& operator=(const AVPacketWrap&) = delete;
    AVPacket* corePacket() const { return corePacket_; }

  private:
    AVPacket* corePacket_;
};

class Packet final : public ObjectQueueItem {
  public:
    static constexpr const char* kPoolKey = "AVPacketWrap";

    Packet();
    ~Packet() override;
    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    int64_t duration() const override { return duration_; }
    int64_t size() const override { return size_; }
    int64_t position() const override { return position_; }

    // Copies position (pts, or dts when pts is missing), duration and size from the packet record.
    void fill();

    AVPacket* corePacket() const { return packetWrap_->corePacket(); }
    const std::shared_ptr<TrackProtocol>& assetTrack() const { return assetTrack_; }
    void setAssetTrack(std::shared_ptr<TrackProtocol> track) { assetTrack_ = std::move(track); }

  private:
    int64_t duration_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;
    std::shared_ptr<TrackProtocol> assetTrack_;
    std::unique_ptr<AVPacketWrap> packetWrap_;
};

}  // namespace zv

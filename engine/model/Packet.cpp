/*
 * Ties a packet's lifetime to a pooled library record, borrowed on construction and handed back on
 * destruction.
 */
#include "engine/model/Packet.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

#include "engine/model/ObjectPool.h"

namespace zv {

AVPacketWrap::AVPacketWrap() : corePacket_(av_packet_alloc()) {}

AVPacketWrap::~AVPacketWrap() { av_packet_free(&corePacket_); }

Packet::Packet()
    : packetWrap_(ObjectPool::shared().object<AVPacketWrap>(
          kPoolKey, [] { return std::make_unique<AVPacketWrap>(); })) {}

Packet::~Packet() {
    if (packetWrap_ && packetWrap_->corePacket()) {
        // Must come before the return to the pool, or the idle record would keep its payload
        // referenced.
        av_packet_unref(packetWrap_->corePacket());
        ObjectPool::shared().comeback(std::move(packetWrap_), kPoolKey);
    }
}

void Packet::fill() {
    const AVPacket* pkt = packetWrap_->corePacket();
    // With both timestamps missing, position_ is AV_NOPTS_VALUE itself.
    position_ = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    duration_ = pkt->duration;
    size_ = int64_t(pkt->size);
}

}  // namespace zv

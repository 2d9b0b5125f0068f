#pragma once
// A track pipeline that decodes on a thread of its own: the media source's read thread only
// queues packets and never waits on a decoder.
//
// Threads:
//  - decode thread: one operation at a time on `operationQueue_` ("OrvPlayer_" + description).
//    It alone touches the decoders. Between steps it holds the track only weakly, so a track that
//    is dropped while the thread waits for packets is destroyed and the wait ends.
//  - read thread (media source): enqueuePacket, setEndOfFile, setLoopModel, startDecoding.
//  - player / media source: seek, shutdown. Takes (nextFrame, takeFrame): the main thread's
//    pictures, the media source's sound feed worker.
//  Packets meet the decode thread only in `packetQueue_` / `loopPacketQueue_`; the queue pointers
//  and `isLoopModel_` change together under `queuesMutex_` (held across an expanding push, which
//  never waits, so a promotion cannot lose a packet). `running_` is guarded by `runMutex_`: the
//  decode run turns finished and gives up `running_` in one step, so a startDecoding that follows
//  a trackFinished always starts a new run. Every wait (packet queue, full output queue) is woken
//  by seek (flush) and shutdown (destroy). shutdown returns only once the decode thread has
//  ended, so the stream descriptions it reads can be freed right after.
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/model/Packet.h"
#include "engine/pipeline/FFPlayerItemTrack.h"
#include "platform/dispatch/OperationQueue.h"

namespace zv {

// A share of a track's count of queued packet bytes: adds its bytes while it lives, so the count
// follows packets through pushes, pops, flushes and dropped queues alike.
class CountedBytes {
  public:
    CountedBytes() = default;
    CountedBytes(std::shared_ptr<std::atomic<int64_t>> total, int64_t bytes)
        : total_(std::move(total)), bytes_(bytes) {
        if (total_) *total_ += bytes_;
    }
    CountedBytes(CountedBytes&& other) noexcept
        : total_(std::move(other.total_)), bytes_(std::exchange(other.bytes_, 0)) {}
    CountedBytes& operator=(CountedBytes&&) = delete;
    CountedBytes(const CountedBytes&) = delete;
    ~CountedBytes() { uncount(); }
    // Takes the bytes off the count now, ahead of the packet's release.
    void uncount() {
        if (total_) *total_ -= bytes_;
        total_.reset();
        bytes_ = 0;
    }

  private:
    std::shared_ptr<std::atomic<int64_t>> total_;
    int64_t bytes_ = 0;
};

// A packet as the decode thread receives it: stamped with the seek generation it was queued in, so
// packets from before a seek are never decoded after it. A null packet only wakes the decode
// thread (the input ended while it waited for packets).
struct QueuedPacket {
    std::shared_ptr<Packet> packet;
    uint64_t generation = 0;
    CountedBytes bytes;
    int64_t position() const { return packet ? packet->position() : 0; }
};

class AsyncPlayerItemTrack final : public FFPlayerItemTrack {
  public:
    using PacketQueue = CircularBuffer<std::shared_ptr<QueuedPacket>>;
    // Packets are small and the read thread must never block on a track: large and growing.
    static constexpr int64_t kPacketQueueCapacity = 256;

    // Must be owned by a std::shared_ptr: the decode operation holds it weakly.
    AsyncPlayerItemTrack(std::shared_ptr<TrackProtocol> assetTrack,
                         std::shared_ptr<OrvOptions> options);
    AsyncPlayerItemTrack(std::shared_ptr<TrackProtocol> assetTrack,
                         std::shared_ptr<OrvOptions> options, DecoderMaker makeDecoder);
    ~AsyncPlayerItemTrack() override;

    int queuedPacketCount() const override;
    int64_t queuedPacketBytes() const override { return queuedBytes_->load(); }
    void setLoopModel(bool value) override;
    void startDecoding() override;
    void seek(double seconds, FrameStep step = {}) override;
    std::shared_ptr<void> takeDroppedInput() override;
    void enqueuePacket(std::shared_ptr<Packet> packet) override;
    void shutdown() override;

    std::string operationQueueName() const { return operationQueue_.name(); }
    bool hasLoopPacketQueue() const;

  protected:
    void endOfFileChanged(bool value) override;

  private:
    static void runDecodeOperation(const std::weak_ptr<FFPlayerItemTrack>& weakTrack,
                                   platform::Operation& operation);
    std::shared_ptr<PacketQueue> currentPacketQueue() const;
    // Decode thread: leaves the run, turning finished first when the input is done.
    bool finishRun(bool toFinished);
    // A decode run for the operation queue; runMutex_ held, running_ just set.
    std::shared_ptr<platform::Operation> makeRun_Locked();

    platform::OperationQueue operationQueue_;
    mutable std::mutex runMutex_;  // guards the two fields below
    std::shared_ptr<platform::Operation> decodeOperation_;
    bool running_ = false;
    mutable std::mutex queuesMutex_;  // guards the queue pointers and generation_ (and orders
                                      // isLoopModel_ changes)
    std::shared_ptr<PacketQueue> loopPacketQueue_;
    std::shared_ptr<PacketQueue> packetQueue_;
    // What the seeks took off packetQueue_, until takeDroppedInput (no longer counted in
    // queuedBytes_). The media source takes them right after asking for the seek.
    std::vector<std::shared_ptr<QueuedPacket>> droppedPackets_;
    uint64_t generation_ = 0;  // bumped by every seek, after the state turned flush
    std::atomic<uint64_t> currentGeneration_{0};  // copy of generation_ for the decode thread
    std::atomic<int> wakeMarkers_{0};  // wake-ups queued in packetQueue_, not counted as packets
    // Bytes of the packets alive in either queue or being decoded; changed by whichever thread
    // queues or drops a packet, read by the media source's capacity checks.
    std::shared_ptr<std::atomic<int64_t>> queuedBytes_ = std::make_shared<std::atomic<int64_t>>(0);
};

}  // namespace zv

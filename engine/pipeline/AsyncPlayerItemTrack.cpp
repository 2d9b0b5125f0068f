#include "engine/pipeline/AsyncPlayerItemTrack.h"

#include <algorithm>
#include <utility>

#include "engine/decode/DecoderFactory.h"
#include "engine/model/OrvOptions.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/dispatch/ThreadStack.h"

namespace zv {

namespace {
// The track whose decode operation runs on this thread, so shutdown never waits for itself.
thread_local const AsyncPlayerItemTrack* tDecodingTrack = nullptr;
}  // namespace

AsyncPlayerItemTrack::AsyncPlayerItemTrack(std::shared_ptr<TrackProtocol> assetTrack,
                                           std::shared_ptr<OrvOptions> options)
    : AsyncPlayerItemTrack(std::move(assetTrack), std::move(options),
                           &DecoderFactory::makeDecoder) {}

AsyncPlayerItemTrack::AsyncPlayerItemTrack(std::shared_ptr<TrackProtocol> assetTrack,
                                           std::shared_ptr<OrvOptions> options,
                                           DecoderMaker makeDecoder)
    : FFPlayerItemTrack(std::move(assetTrack), std::move(options), std::move(makeDecoder)),
      operationQueue_("OrvPlayer_" + description(), 1),
      packetQueue_(std::make_shared<PacketQueue>(kPacketQueueCapacity, false, true)) {
    operationQueue_.setQualityOfService(platform::QualityOfService::userInteractive);
}

AsyncPlayerItemTrack::~AsyncPlayerItemTrack() {
    // Wakes a decode operation waiting for packets; it finds the track gone and ends.
    std::lock_guard lock(queuesMutex_);
    if (packetQueue_) packetQueue_->shutdown();
    if (loopPacketQueue_) loopPacketQueue_->shutdown();
}

std::shared_ptr<AsyncPlayerItemTrack::PacketQueue> AsyncPlayerItemTrack::currentPacketQueue()
    const {
    std::lock_guard lock(queuesMutex_);
    return packetQueue_;
}

int AsyncPlayerItemTrack::queuedPacketCount() const {
    // A marker popped just as a seek reset the count can leave it one low for a moment.
    int count = std::max(0, int(currentPacketQueue()->count()) - std::max(0, wakeMarkers_.load()));
    // Input has ended but the run has not finished: the decoders may still hold pictures that
    // only the end-of-stream drain releases. That pending drain counts as a queued packet, so the
    // media source does not take the track for drained while pictures are still to come.
    if (count == 0 && isEndOfFile_.load() && state_.load() == MECodecState::decoding) count = 1;
    return count;
}

bool AsyncPlayerItemTrack::hasLoopPacketQueue() const {
    std::lock_guard lock(queuesMutex_);
    return loopPacketQueue_ != nullptr;
}

void AsyncPlayerItemTrack::enqueuePacket(std::shared_ptr<Packet> packet) {
    {
        std::lock_guard lock(queuesMutex_);
        // Both queues expand, so this push never waits while the lock is held.
        const auto& queue = isLoopModel_.load() ? loopPacketQueue_ : packetQueue_;
        if (queue) {
            CountedBytes bytes(queuedBytes_, packet ? packet->size() : 0);
            queue->push(std::make_shared<QueuedPacket>(
                QueuedPacket{std::move(packet), generation_, std::move(bytes)}));
        }
    }
    notifyCapacityChanged();
}

void AsyncPlayerItemTrack::setLoopModel(bool value) {
    std::shared_ptr<PacketQueue> retired;
    {
        std::lock_guard lock(queuesMutex_);
        isLoopModel_.store(value);
        if (value) {
            loopPacketQueue_ = std::make_shared<PacketQueue>(kPacketQueueCapacity, false, true);
        } else if (loopPacketQueue_) {
            retired = std::exchange(packetQueue_, std::move(loopPacketQueue_));
            loopPacketQueue_ = nullptr;
            wakeMarkers_.store(0);  // they stayed behind in the retired queue
        }
    }
    // Wakes a decode thread still waiting on the old queue; it picks up the new one.
    if (retired) retired->shutdown();
    // The decode run drains what is queued and finishes; the next run starts with the loop.
    if (value) setEndOfFile(true);
}

void AsyncPlayerItemTrack::endOfFileChanged(bool value) {
    if (!value) return;
    // A failed run that has ended: with no more input coming it is finished too, so the end of
    // the stream is still reported and playback can end. A failed run still going finishes by
    // itself once it has dropped what is queued; turned finished here, it would leave those
    // packets queued for ever, and the media source would wait for them to drain.
    {
        std::lock_guard lock(runMutex_);
        if (!running_) compareAndSetState(MECodecState::failed, MECodecState::finished);
    }
    // A decode thread waiting for packets would never look at isEndOfFile again: wake it so it
    // drains the decoders and finishes.
    {
        std::lock_guard lock(queuesMutex_);
        ++wakeMarkers_;
        packetQueue_->push(std::make_shared<QueuedPacket>(QueuedPacket{nullptr, generation_}));
    }
    if (state_.load() == MECodecState::finished && outputRenderQueue_.count() == 0)
        notifyTrackFinished();
    notifyCapacityChanged();
}

void AsyncPlayerItemTrack::startDecoding() {
    std::shared_ptr<platform::Operation> operation;
    {
        std::lock_guard lock(runMutex_);
        if (running_ || state_.load() == MECodecState::closed) return;
        running_ = true;
        // Done here rather than on the decode thread, so input that ends before the thread has
        // started is not forgotten.
        isEndOfFile_.store(false);
        MECodecState current = state_.load();
        while (current != MECodecState::closed &&
               !state_.compare_exchange_weak(current, MECodecState::decoding)) {
        }
        operation = makeRun_Locked();
    }
    operationQueue_.addOperation(operation);
}

std::shared_ptr<platform::Operation> AsyncPlayerItemTrack::makeRun_Locked() {
    std::weak_ptr<FFPlayerItemTrack> weakTrack = weak_from_this();
    auto operation = platform::Operation::create(
        [weakTrack](platform::Operation& op) { runDecodeOperation(weakTrack, op); });
    operation->setQueuePriority(platform::QueuePriority::veryHigh);
    operation->setQualityOfService(platform::QualityOfService::userInteractive);
    operation->setStackSize(platform::mediaThreadStackSize(
        size_t(std::max<int64_t>(0, OrvOptions::decodeThreadStackSize.load()))));
    decodeOperation_ = operation;
    return operation;
}

bool AsyncPlayerItemTrack::finishRun(bool toFinished) {
    std::lock_guard lock(runMutex_);
    if (toFinished) {
        // Re-checked under the lock: a seek or new packets since the drain keep the run going.
        if (!isEndOfFile_.load() || currentPacketQueue()->count() != 0) return false;
        MECodecState current = state_.load();
        if (current != MECodecState::decoding && current != MECodecState::failed) return false;
        if (!state_.compare_exchange_strong(current, MECodecState::finished)) return false;
    }
    running_ = false;
    decodeOperation_ = nullptr;
    return true;
}

void AsyncPlayerItemTrack::runDecodeOperation(const std::weak_ptr<FFPlayerItemTrack>& weakTrack,
                                              platform::Operation& operation) {
    auto lockTrack = [&] {
        return std::static_pointer_cast<AsyncPlayerItemTrack>(weakTrack.lock());
    };
    {
        auto self = lockTrack();
        if (!self) return;
        platform::setCurrentThreadName(self->operationQueueName());
        tDecodingTrack = self.get();
        self->prepareDecoders();
    }
    while (!operation.isCancelled()) {
        auto self = lockTrack();
        if (!self) return;
        MECodecState state = self->state_.load();
        if (state == MECodecState::flush) {
            self->flushDecoders();
            self->compareAndSetState(MECodecState::flush, MECodecState::decoding);
            continue;
        }
        if (state == MECodecState::closed) {
            self->closeDecoders();
            self->finishRun(false);
            return;
        }
        auto queue = self->currentPacketQueue();
        if (self->isEndOfFile_.load() && queue->count() == 0) {
            // Frame threads and reordering hold the last pictures back until drained.
            if (state == MECodecState::decoding) {
                self->drainDecoders();
                self->finishFrameStep();
            }
            if (self->finishRun(true)) return;
            continue;
        }
        // A failed run stays to drop the rest of its input (below) until the end of input
        // finishes it or a seek starts a new run; ending it here would leave a track that never
        // reports its end when packets are still queued behind the failing one.
        if (state != MECodecState::decoding && state != MECodecState::failed) {
            self->finishRun(false);
            return;
        }
        // Wait without holding the track, so dropping it ends the wait (its queues shut down).
        self.reset();
        std::shared_ptr<QueuedPacket> queued = queue->pop(true);
        if (!queued) continue;
        self = lockTrack();
        if (!self) return;
        if (!queued->packet) {
            --self->wakeMarkers_;
            continue;
        }
        // Queued before the latest seek: stale.
        if (queued->generation != self->currentGeneration_.load()) continue;
        // Queued after a seek this thread has not handled yet: start the new run first.
        if (self->state_.load() == MECodecState::flush) {
            self->flushDecoders();
            self->compareAndSetState(MECodecState::flush, MECodecState::decoding);
        }
        if (self->state_.load() == MECodecState::decoding) self->decode(queued->packet);
    }
    if (auto self = lockTrack()) self->finishRun(false);
}

void AsyncPlayerItemTrack::seek(double seconds, FrameStep step) {
    setEndOfFile(false);
    std::vector<std::shared_ptr<QueuedPacket>> dropped;
    currentPacketQueue()->flush(dropped);
    // Turns the state to flush before the generation moves on, so a packet of the new generation
    // is always seen together with the pending flush.
    FFPlayerItemTrack::seek(seconds, step);
    std::shared_ptr<PacketQueue> queue;
    {
        std::lock_guard lock(queuesMutex_);
        loopPacketQueue_ = nullptr;
        currentGeneration_.store(++generation_);
        wakeMarkers_.store(0);
        queue = packetQueue_;
    }
    // Empties a loop queue the seek promoted (packets from the old read position) and wakes the
    // decode thread, which then handles the flush.
    queue->flush(dropped);
    for (auto& queued : dropped)
        if (queued) queued->bytes.uncount();
    {
        std::lock_guard lock(queuesMutex_);
        if (droppedPackets_.empty()) {
            droppedPackets_.swap(dropped);
        } else {
            droppedPackets_.insert(droppedPackets_.end(), std::make_move_iterator(dropped.begin()),
                                   std::make_move_iterator(dropped.end()));
        }
    }
    // No decode thread to handle it: the run finished after the media source's startDecoding
    // had found it still running (a seek at the end of playback, while the last frames were
    // drained). The flush would otherwise wait for ever, with the new packets behind it.
    std::shared_ptr<platform::Operation> operation;
    {
        std::lock_guard lock(runMutex_);
        if (running_ || state_.load() != MECodecState::flush) return;
        running_ = true;
        operation = makeRun_Locked();
    }
    operationQueue_.addOperation(operation);
}

std::shared_ptr<void> AsyncPlayerItemTrack::takeDroppedInput() {
    auto dropped = std::make_shared<std::vector<std::shared_ptr<QueuedPacket>>>();
    {
        std::lock_guard lock(queuesMutex_);
        dropped->swap(droppedPackets_);
    }
    if (dropped->empty()) return nullptr;
    return dropped;
}

void AsyncPlayerItemTrack::shutdown() {
    FFPlayerItemTrack::shutdown();
    // A track that never started has no queue or decode run to stop.
    if (state_.load() != MECodecState::closed) return;
    {
        std::lock_guard lock(queuesMutex_);
        packetQueue_->shutdown();
        if (loopPacketQueue_) loopPacketQueue_->shutdown();
    }
    // The decoders read the stream description, which the format context owns; the media
    // source frees that context right after this returns. Every wait of the decode thread has
    // just been woken, so this only lasts until the current packet is decoded.
    if (tDecodingTrack != this) operationQueue_.waitUntilAllOperationsAreFinished();
}

}  // namespace zv

#pragma once
// The decode pipeline of one stream: packets in, decoded frames out through a small bounded
// output queue, with accurate-seek filtering. This variant decodes synchronously on the thread
// that hands it a packet; AsyncPlayerItemTrack adds a decode thread of its own.
//
// Threads:
//  - the decoding thread (here: the caller of enqueuePacket, normally the media source's read
//    thread) alone touches `decoderMap_` and the decoders; setEndOfFile(true) drains the decoders
//    and so must come from that thread too;
//  - the media source's threads call seek, setLoopModel, setEndOfFile, startDecoding, shutdown;
//  - the output threads call nextFrame (for the sound, the media source's sound feed worker
//    calls takeFrame: the real-time audio thread never comes here).
//  State shared between them is atomic (`state_`, `isEndOfFile_`, `isLoopModel_`, `seekTime_`);
//  frames meet only in `outputRenderQueue_` (its own lock and condition; its count and run are
//  read lock-free). The delegate pointer is
//  guarded by `delegateMutex_` and is always called with no lock held. A push onto the full
//  output queue blocks the decoding thread until the outputs take half, a seek flushes it, or
//  shutdown destroys it.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/decode/DecodeProtocol.h"
#include "engine/decode/TrackProtocol.h"
#include "engine/model/CircularBuffer.h"
#include "engine/model/MediaStates.h"
#include "engine/model/OrvOptions.h"
#include "engine/pipeline/DecodeCatchUp.h"
#include "engine/pipeline/PlayerItemTrackProtocol.h"

namespace zv {

class FFPlayerItemTrack : public PlayerItemTrackProtocol,
                          public std::enable_shared_from_this<FFPlayerItemTrack> {
  public:
    using DecoderMaker = std::function<std::shared_ptr<DecodeProtocol>(
        const std::shared_ptr<TrackProtocol>&, const std::shared_ptr<OrvOptions>&)>;
    using FrameQueue = CircularBuffer<std::shared_ptr<MEFrame>>;

    // Unknown media types get a large expanding output queue: nothing bounds them downstream.
    static constexpr int64_t kOtherFrameMaxCount = 256;
    // Decoded pictures waiting in the video queue never hold more than this: 8 pictures of 1080p
    // (3 MB each) fit, 4K comes down to 4 (50 MB) and 4K of 10 bits to 2 (50 MB).
    static constexpr int64_t kVideoQueueBytes = int64_t(64) << 20;
    // ... but never fewer than this, so the decoder can work on one while the view holds one.
    static constexpr int64_t kMinimumVideoFrames = 2;
    // The video queue's capacity: the count limit, lowered to what kVideoQueueBytes holds of
    // pictures of pictureBytes (a power of two, as the queue rounds up); unknown sizes (0) keep
    // the count limit.
    static int64_t videoCapacity(int64_t countLimit, int64_t pictureBytes);

    FFPlayerItemTrack(std::shared_ptr<TrackProtocol> assetTrack,
                      std::shared_ptr<OrvOptions> options);
    // As above with the decoders made by `makeDecoder` instead of the decoder factory.
    FFPlayerItemTrack(std::shared_ptr<TrackProtocol> assetTrack,
                      std::shared_ptr<OrvOptions> options, DecoderMaker makeDecoder);
    ~FFPlayerItemTrack() override;
    FFPlayerItemTrack(const FFPlayerItemTrack&) = delete;
    FFPlayerItemTrack& operator=(const FFPlayerItemTrack&) = delete;

    // CapacityProtocol
    float fps() const override { return fps_; }
    int queuedPacketCount() const override { return 0; }
    int queuedFrameCount() const override { return int(outputRenderQueue_.count()); }
    int frameMaxCount() const override { return frameMaxCount_; }
    bool isEndOfFile() const override { return isEndOfFile_.load(); }
    MediaType mediaType() const override { return mediaType_; }

    // PlayerItemTrackProtocol
    bool isLoopModel() const override { return isLoopModel_.load(); }
    void setLoopModel(bool value) override;
    void setEndOfFile(bool value) override;
    std::weak_ptr<CodecCapacityDelegate> delegate() const override;
    void setDelegate(std::weak_ptr<CodecCapacityDelegate> delegate) override;
    void startDecoding() override;
    void seek(double seconds, FrameStep step = {}) override;
    void enqueuePacket(std::shared_ptr<Packet> packet) override;
    std::shared_ptr<MEFrame> nextFrame(const FramePredicate& predicate = {}) override;
    uint64_t outputRun() const override { return outputRenderQueue_.flushCount(); }
    std::shared_ptr<MEFrame> takeFrame(uint64_t& run) override;
    void shutdown() override;
    ErrorPtr decoderError() const override { return decoderError_; }

    // Which decoder the track's stream ended up with and, when it is not the hardware decoder,
    // why. Any thread.
    struct DecoderReport {
        bool hardware = false;
        std::string reason;
    };
    DecoderReport decoderReport() const;

    MECodecState state() const { return state_.load(); }
    // Pictures decoded too late for the clock and dropped before the output queue, and what the
    // decoder skips now to catch up (DecodeCatchUp). Any thread.
    int64_t latePicturesDropped() const { return latePicturesDropped_.load(); }
    SkipFrames skipFrames() const { return skipFrames_.load(); }
    double seekTime() const { return seekTime_.load(); }
    const std::string& description() const { return description_; }
    const std::shared_ptr<TrackProtocol>& assetTrack() const { return assetTrack_; }

  protected:
    // Called after every store to isEndOfFile; the synchronous track drains and finishes on true.
    virtual void endOfFileChanged(bool value);

    // Decoding thread only.
    void decode(const std::shared_ptr<Packet>& packet);
    void drainDecoders();
    // The input has ended during a step back: the last picture held is the one it lands on.
    void finishFrameStep();
    void flushDecoders();
    void closeDecoders();
    void prepareDecoders();

    bool compareAndSetState(MECodecState expected, MECodecState desired);
    void notifyCapacityChanged();
    void notifyTrackFinished();

    const std::shared_ptr<OrvOptions> options_;
    std::atomic<double> seekTime_{0};  // written: seek, decoding thread; read: decoding
    // The frame step of the last seek (FrameStep): the shown picture's time and the direction,
    // 0 once it has landed or for a plain seek (kStepWaiting: a step back waits for the seek
    // from further back). Written: seek (before the state turns to flush), decoding thread (the
    // landing); read: decoding thread. stepSeekSeconds_: where that seek went.
    static constexpr int kStepWaiting = 2;
    std::atomic<double> stepFrom_{0};
    std::atomic<double> stepSeekSeconds_{0};
    std::atomic<int> stepDirection_{0};
    std::atomic<MECodecState> state_{MECodecState::idle};  // written/read: all
    std::atomic<bool> isEndOfFile_{false};                 // written: media source; read: all
    std::atomic<bool> isLoopModel_{false};                 // written: media source; read: all
    FrameQueue outputRenderQueue_;

  private:
    void frameOutput(std::shared_ptr<MEFrame> frame);
    // The notices a take off the output queue sets off: capacity, or the end of the track.
    void taken(const std::shared_ptr<MEFrame>& frame);
    // The end of frameOutput: the catch-up's verdict, then the output queue.
    void queueFrame(std::shared_ptr<MEFrame> frame);
    // Decoding thread, while a frame step is under way: whether `frame` is queued (the one the
    // step lands on, or a picture after it); the step back's candidate waits in stepCandidate_.
    bool passesFrameStep(std::shared_ptr<MEFrame>& frame, int direction);
    void landFrameStep(double seconds);
    bool acceptsFrame(const MEFrame& frame) const;
    static int32_t streamIndexOf(const TrackProtocol& track);

    const DecoderMaker makeDecoder_;
    std::map<int32_t, std::shared_ptr<DecodeProtocol>> decoderMap_;  // decoding thread only
    bool decodersClosed_ = false;                                    // decoding thread only
    DecodeCatchUp catchUp_;                                          // decoding thread only
    // The latest picture before the shown one during a step back; decoding thread only.
    std::shared_ptr<MEFrame> stepCandidate_;
    // Copies of catchUp_'s figures. Written: decoding thread; read: any.
    std::atomic<int64_t> latePicturesDropped_{0};
    std::atomic<SkipFrames> skipFrames_{SkipFrames::none};
    // Decoding thread: the picture leaves the decoder late enough to be dropped (telling the
    // decoders what to skip from now on).
    bool isLateForClock(const MEFrame& frame);
    // Decoding thread: the catch-up's choice of what to skip (skipFrames_), passed on.
    void applySkipFrames(SkipFrames skip);
    // Decoding thread: what the decoders skip from the next packet on.
    void setDecoderSkip(SkipFrames skip);
    // Decoding thread: while an accurate seek decodes its way from the key frame to the target,
    // the packets of pictures that end before the target need not be decoded unless other
    // pictures refer to them: nonReference for those, none otherwise. The picture at the target
    // and everything after it decode as they would without the seek.
    SkipFrames preRollSkip(const Packet& packet) const;
    SkipFrames decoderSkip_ = SkipFrames::none;  // decoding thread only: the decoders' setting
    const int frameMaxCount_;
    const std::string description_;
    const float fps_;
    const std::shared_ptr<TrackProtocol> assetTrack_;
    const MediaType mediaType_;
    ErrorPtr decoderError_;  // written by the constructor only; read: any thread
    void noteDecoder(int32_t key, const DecodeProtocol& decoder, std::string reason);

    mutable std::mutex reportMutex_;    // guards decoderReport_
    DecoderReport decoderReport_;       // written: decoding thread (and construction); read: any
    mutable std::mutex delegateMutex_;  // guards delegate_
    std::weak_ptr<CodecCapacityDelegate> delegate_;
};

}  // namespace zv

#pragma once
// The media source: opens a local media file with the FFmpeg demuxer, describes its streams,
// makes one track pipeline for the chosen video and audio stream, reads packets into them, seeks,
// switches tracks, loops and closes. It is also the outputs' render source (hands out the frame
// that is due by the clock) and the pipelines' capacity delegate (buffering snapshots,
// pause/resume of the read loop, bit-rate adaptation, end of a pass).
//
// Threads
//   caller (the player, usually main): prepare, seek, select, shutdown, property reads.
//   "OrvPlayer_MEPlayerItem" serial queue: the open, read and close operations, one after another
//       on threads named "..._open", "..._read", "..._close". Only they touch formatCtx_.
//   decode threads and output threads: capacityChanged / trackFinished (via the pipelines).
//   real-time audio thread: nextOutputFrame(audio), setAudioTime. Never blocks here.
//   main thread at display refresh: nextOutputFrame(video), setVideoTime.
//   "OrvPlayer_MEPlayerItem_snapshot" queue: delayed re-checks of the buffering verdict while the
//       player has last been told "not playable".
// Shared state
//   state_: atomic; every write is made holding condition_'s lock, so the paused read loop,
//       which checks and waits under that lock, never misses the change that ends its pause.
//   currentPlaybackTime_, videoMediaTime_, isAudioStalled_, isFirst_, isSeek_, isBackground_,
//       duration_, rotation_: atomics, one writer at a time.
//   awaitingFirstPicture_, firstPictureWaitSince_: atomics (set on seek, cleared by the audio
//       thread).
//   track lists: written by the open operation before tracksPublished_ is set (release); read
//       only after seeing it set (acquire); never changed afterwards.
//   seekingCompletionHandler_, seekGeneration_, seekTarget_: condition_'s lock.
//   error_, delegate_, naturalSize_: small mutexes, never held across a callback.
//   videoAdaptation_: adaptationMutex_.
//   audioClock_: written by the audio thread alone, read lock-free (AudioClock.h).
//   stream discard settings: written and read with atomic builtins (the demuxer reads them too).
//       Selection and adaptation write them under condition_'s lock and only while the state is
//       not closed: the close operation frees the streams, and it runs only after shutdown has
//       turned the state to closed under that lock.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/decode/TrackProtocol.h"
#include "engine/model/FrameOutput.h"
#include "engine/model/MediaPlayback.h"
#include "engine/model/MediaStates.h"
#include "engine/model/OrvOptions.h"
#include "engine/pipeline/CodecCapacityDelegate.h"
#include "engine/pipeline/PlayerItemTrackProtocol.h"
#include "engine/source/AudioClock.h"
#include "engine/source/MEPlayerDelegate.h"
#include "platform/dispatch/Condition.h"
#include "platform/dispatch/OperationQueue.h"

struct AVFormatContext;

namespace zv {

class AssetTrack;
class LocalFileInput;

class MEPlayerItem final : public MediaPlayback,
                           public OutputRenderSourceDelegate,
                           public CodecCapacityDelegate,
                           public std::enable_shared_from_this<MEPlayerItem> {
  public:
    static std::shared_ptr<MEPlayerItem> make(std::string url, std::shared_ptr<OrvOptions> options);
    ~MEPlayerItem() override;
    MEPlayerItem(const MEPlayerItem&) = delete;
    MEPlayerItem& operator=(const MEPlayerItem&) = delete;

    // MediaPlayback
    double duration() const override { return duration_.load(); }
    std::pair<double, double> naturalSize() const override;
    // While the audio drives the clock: the clock now, read between the output's reports, as
    // heard (the output's latency taken off).
    double currentPlaybackTime() const override;
    // How long audio handed to the output takes to be heard (its device buffer), in media
    // seconds. The audio reports what it has handed on; pictures go with what is heard.
    void setOutputLatency(double seconds) { outputLatency_ = seconds; }
    void prepare() override;
    void shutdown() override;
    // A seek the source cannot carry out (not open yet, failed, closed) completes at once with
    // false, on the caller's thread.
    void seek(double time, SeekCompletion completion) override;

    void select(const std::shared_ptr<MediaPlayerTrack>& track);

    void setDelegate(std::weak_ptr<MEPlayerDelegate> delegate);
    MESourceState state() const { return state_.load(); }
    const std::shared_ptr<OrvOptions>& options() const { return options_; }
    const std::string& url() const { return url_; }
    double rotation() const { return rotation_.load(); }
    bool isSeekable() const { return isSeekable_.load(); }
    bool isBackground() const { return isBackground_.load(); }
    void setBackground(bool background) { isBackground_.store(background); }
    bool isAudioStalled() const { return isAudioStalled_.load(); }
    ErrorPtr error() const;

    // Stream descriptions in stream order; empty until the media has opened.
    std::vector<std::shared_ptr<TrackProtocol>> assetTracks() const;
    std::shared_ptr<PlayerItemTrackProtocol> videoTrack() const;
    std::shared_ptr<PlayerItemTrackProtocol> audioTrack() const;

    // The serial queue's name, and what its threads are named after.
    static constexpr const char* kQueueName = "OrvPlayer_MEPlayerItem";

    // OutputRenderSourceDelegate
    std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) override;
    std::shared_ptr<MEFrame> nextOutputFrameAt(MediaType type, double hostTime) override;
    void setAudioTime(MediaTime time) override;
    void setVideoTime(MediaTime time) override;

    // CodecCapacityDelegate
    void capacityChanged(PlayerItemTrackProtocol& track) override;
    void trackFinished(PlayerItemTrackProtocol& track) override;

  private:
    // The audio clock at `wall` as heard (output latency off), while the audio drives the clock
    // and has reported since the last seek.
    std::optional<double> heardAudioClock(double wall) const;
    // Whether the sound may start: the first picture after an open or a seek is queued (or there
    // is no video, its input has ended, or it has been waited for too long).
    bool firstPictureReady(double wall);
    void awaitFirstPicture();
    MEPlayerItem(std::string url, std::shared_ptr<OrvOptions> options);

    void openOperation();
    void readOperation();
    void closeOperation();
    void createTracks();
    void startReadOperation();
    // False once it turned the state to finished: the loop that called it is over, and whoever
    // moves the state on from finished (a seek, a track change, the next loop pass) starts the
    // next one.
    bool readOnePacket();
    void performSeekSteps();
    // Caller holds condition_: records the target and completion and enters seeking.
    void requestSeek_Locked(double time, SeekCompletion completion);
    // Opened, or any state in which the read loop runs or has ended.
    static bool acceptsSeek(MESourceState s);
    // Reading, paused or seeking: the read loop has started and not ended.
    static bool isReadLoopRunning(MESourceState s);

    void setState(MESourceState s);
    // Changes state only when it currently is `from`; true when it did.
    bool changeState(MESourceState from, MESourceState to);
    void resumeReading();
    void setError(ErrorPtr error);
    std::shared_ptr<MEPlayerDelegate> delegate() const;
    void adaptationStep(PlayerItemTrackProtocol& track, const LoadingState& snapshot);
    void scheduleSnapshotRecheck();
    bool tracksPublished() const { return tracksPublished_.load(std::memory_order_acquire); }
    static int interruptCallback(void* opaque);

    const std::string url_;
    const std::shared_ptr<OrvOptions> options_;
    platform::OperationQueue operationQueue_;
    platform::Condition
        condition_;  // the paused read loop waits on it; state_ writes take its lock
    std::atomic<MESourceState> state_{MESourceState::idle};
    // Runs the delayed snapshot re-checks (see scheduleSnapshotRecheck).
    std::shared_ptr<platform::OperationQueue> snapshotQueue_;
    std::atomic<bool> trailingCheckPending_{false};
    std::atomic<bool> lastReportWasPlayable_{false};

    // Operation-queue threads only.
    AVFormatContext* formatCtx_ = nullptr;
    std::unique_ptr<LocalFileInput> input_;

    std::mutex operationsMutex_;  // guards the three operation handles
    std::shared_ptr<platform::Operation> openOperation_;
    std::shared_ptr<platform::Operation> readOperation_;
    std::shared_ptr<platform::Operation> closeOperation_;

    // Guarded by condition_'s lock, with state_: a seek request and the end of the seek steps
    // must not interleave.
    SeekCompletion seekingCompletionHandler_;
    uint64_t seekGeneration_ = 0;
    // Where the pending seek goes. Kept apart from currentPlaybackTime_, which the outputs keep
    // writing from their threads: a clock report between the request and the read thread's seek
    // steps would otherwise send the demuxer back to where playback was.
    double seekTarget_ = 0;

    // Start in sync (firstPictureReady). Written: open, seek requests and the seek steps (set),
    // audio thread and trackFinished (cleared); read: audio thread. The wait's start is stamped
    // by the audio thread's first call.
    std::atomic<bool> awaitingFirstPicture_{true};
    std::atomic<double> firstPictureWaitSince_{0};
    // Written: open operation and seek requests (no audio yet), audio thread (first report);
    // read: draw thread, audio thread.
    std::atomic<bool> isAudioStalled_{true};
    // Written: draw thread (setVideoTime) and seek requests; read: draw thread.
    std::atomic<double> videoMediaTime_;
    // Written: capacityChanged (decode and output threads) and seek requests; read: the same.
    std::atomic<bool> isFirst_{true};
    std::atomic<bool> isSeek_{false};
    // Written: caller (the player going to or from the background); read: audio thread.
    std::atomic<bool> isBackground_{false};
    // Written: audio thread (setAudioTime), draw thread (setVideoTime, while no audio drives the
    // clock) and the caller's seek request; read: every thread.
    std::atomic<double> currentPlaybackTime_{0};
    AudioClock audioClock_;
    // Written: caller (the audio output's latency); read: audio and draw threads.
    std::atomic<double> outputLatency_{0};
    // Written once by the open operation (reset by shutdown); read: caller.
    std::atomic<double> rotation_{0};
    std::atomic<double> duration_{0};
    std::atomic<bool> isSeekable_{false};
    mutable std::mutex sizeMutex_;  // guards naturalSize_
    std::pair<double, double> naturalSize_{0, 0};

    // Published once by the open operation (see the header comment).
    std::atomic<bool> tracksPublished_{false};
    std::vector<std::shared_ptr<PlayerItemTrackProtocol>> allTracks_;
    std::vector<std::shared_ptr<PlayerItemTrackProtocol>> videoAudioTracks_;
    // videoAudioTracks_ as capacities, made once: a snapshot on the audio or draw thread then
    // allocates nothing.
    std::vector<const CapacityProtocol*> capacities_;
    std::shared_ptr<PlayerItemTrackProtocol> videoTrack_;
    std::shared_ptr<PlayerItemTrackProtocol> audioTrack_;
    std::vector<std::shared_ptr<AssetTrack>> assetTracks_;

    std::mutex adaptationMutex_;  // guards videoAdaptation_
    std::optional<VideoAdaptationState> videoAdaptation_;

    mutable std::mutex errorMutex_;  // guards error_
    ErrorPtr error_;
    mutable std::mutex delegateMutex_;  // guards delegate_
    std::weak_ptr<MEPlayerDelegate> delegate_;
};

}  // namespace zv

#pragma once
// The media source's demuxer and read loop: opens a local file through our own input
// (LocalFileInput) and the FFmpeg demuxer, analyses its streams, makes one track pipeline for
// the chosen video and audio stream, reads packets into them, carries out seeks, starts loop
// passes and closes. The source's state machine (engine/model/MediaStates.h) lives here: the
// states are what steers the read loop, and the paused loop waits under the states' lock. Beside
// the transitions drawn there, a seek asked for in opened (as the player hears of the open)
// turns it to seeking, and the read loop starts with that seek.
//
// Threads
//   caller (the player, usually main, through MEPlayerItem): prepare, seek, select, shutdown,
//       property reads.
//   the serial queue (MEPlayerItem::kQueueName): the open, read and close operations, one after
//       another, on threads named "..._open", "..._read", "..._close". Only they touch the format
//       context and the input.
//   the release queue ("..._release"): frees the packets a seek dropped; it touches nothing else.
//   decode threads, the main thread's picture takes and the sound feed's worker (through
//       MEPlayerItem as capacity delegate; never the real-time audio thread): pauseReading,
//       resumeReading, switchVideoBitRate, beginNextPass, startReading.
// Shared state
//   state_: atomic; every write is made holding condition_'s lock, so the paused read loop,
//       which checks and waits under that lock, never misses the change that ends its pause.
//   seekCompletion_, seekGeneration_, seekTarget_, seekFrameStep_: condition_'s lock.
//   tracks_, chapters_: written by the open operation before published_ is set (release); read
//       only after seeing it set (acquire); never changed afterwards.
//   which streams the demuxer hands on: selection and adaptation (any thread) ask wantedStreams_,
//       and the read thread applies it between packets (WantedStreams.h): no thread but the
//       operations' touches the streams, which the close frees.
//   duration_, rotation_, isSeekable_: atomics written by the open (and close) operation.
//   lastSeekTarget_ and how far the read has got since: atomics written by the read thread.
//   naturalSize_ with pictureLayout_, error_ with endedEarly_, the operation handles: one small
//   mutex each, never held across a call out.
// Events (what the demuxer tells the source it is part of) are called with no lock held, except
// seekRequested_Locked, which runs under condition_'s lock and only stores atomics.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/MediaChapter.h"
#include "engine/model/MediaPlayback.h"
#include "engine/model/MediaStates.h"
#include "engine/model/OrvOptions.h"
#include "engine/model/OrvPlayerErrorCode.h"
#include "engine/model/PictureLayout.h"
#include "engine/pipeline/PlayerItemTrackProtocol.h"
#include "engine/source/SourceTracks.h"
#include "engine/source/WantedStreams.h"
#include "platform/dispatch/Condition.h"
#include "platform/dispatch/OperationQueue.h"

struct AVFormatContext;
struct AVPacket;

namespace zv {

class AssetTrack;
class Packet;
class CodecCapacityDelegate;
class LocalFileInput;

class SourceDemuxer {
  public:
    using SeekCompletion = MediaPlayback::SeekCompletion;

    // What the demuxer tells the media source it is part of.
    class Events {
      public:
        virtual ~Events() = default;
        // Open thread, before the tracks are published.
        virtual void tracksMade(const SourceTracks& tracks) = 0;
        // Open thread, before the tracks are published: the subtitle streams to read.
        virtual std::vector<std::shared_ptr<AssetTrack>> subtitlesMade(
            AVFormatContext* formatCtx, const SourceTracks& tracks) = 0;
        // Read thread: a packet of a subtitle stream.
        virtual void subtitlePacket(const AssetTrack& asset, const AVPacket& packet) = 0;
        // Open thread: the source has opened.
        virtual void opened() = 0;
        // Open, read or decode thread: the source has failed (the state says so already). Once.
        virtual void failed(ErrorPtr error) = 0;
        // Open thread, after opened: the stream of `type` chosen to play cannot be decoded
        // (SourceTracks::videoError, audioError); the rest plays without it.
        virtual void trackUnplayable(MediaType type, ErrorPtr error) = 0;
        // Caller's thread, holding condition_'s lock: a seek to `seconds` has been taken on.
        virtual void seekRequested_Locked(double seconds) = 0;
        // Read thread: the demuxer stands at the seek target and the tracks hold nothing from
        // before it.
        virtual void seekCarriedOut() = 0;
    };

    // `queueName` names the serial queue and its threads; `events` lives as long as this.
    SourceDemuxer(std::string url, std::shared_ptr<OrvOptions> options, const char* queueName,
                  Events& events);
    ~SourceDemuxer();
    SourceDemuxer(const SourceDemuxer&) = delete;
    SourceDemuxer& operator=(const SourceDemuxer&) = delete;

    // Once, before prepare: `self` is this demuxer sharing its owner's lifetime (an operation
    // holds it while it runs, the close operation until it has run); `trackDelegate` is given to
    // the pipelines.
    void bind(std::weak_ptr<SourceDemuxer> self,
              std::weak_ptr<CodecCapacityDelegate> trackDelegate);

    void prepare();
    void shutdown();
    // A seek the source cannot carry out (not open yet, failed, closed) completes at once with
    // false, on the caller's thread, so that a player that turned to seeking for it turns back.
    // `step`: the video track lands on the picture next to a shown one (FrameStep).
    void seek(double seconds, SeekCompletion completion, FrameStep step = {}) {
        seekStep(seconds, std::move(completion), step);
    }
    // Enables `asset`'s stream and turns off the others of its kind, then seeks to `seconds`
    // (where playback is) so the new stream plays from there. The read thread makes the change
    // before it carries out that seek.
    void select(const std::shared_ptr<AssetTrack>& asset, double seconds);

    // Buffering decisions (any thread).
    void pauseReading();
    void resumeReading();
    // Turns off the first video stream of bit rate `from` and turns on the first of bit rate
    // `to`, from the next packet the read thread reads. Touches neither the demuxer nor its
    // streams.
    void switchVideoBitRate(int64_t from, int64_t to);
    // The next loop pass: finished turns to reading and the tracks leave their loop model; false
    // when the state was not finished. startReading then starts the read loop.
    bool beginNextPass();
    void startReading();
    // Decoding can play nothing more (the decoders of every stream that played have failed):
    // the source fails with `error` as a failed read would, and reading ends. Any thread;
    // nothing happens once the source is closed or has failed.
    void failDecoding(ErrorPtr error) { fail(std::move(error)); }

    MESourceState state() const { return state_.load(); }
    // Null until the open operation has published them.
    const SourceTracks* tracks() const {
        return published_.load(std::memory_order_acquire) ? &tracks_ : nullptr;
    }
    // The container's chapters in time order; empty until the open has published the tracks.
    std::vector<MediaChapter> chapters() const {
        return published_.load(std::memory_order_acquire) ? chapters_ : std::vector<MediaChapter>{};
    }
    ErrorPtr error() const {
        std::lock_guard lock(errorMutex_);
        return error_;
    }
    // The input ran out inside the data its container describes (a file cut short, such as an
    // unfinished download): the read loop ended there as at the end, and what was read plays.
    // readFrame with the media library's end of file; null while the input has not ended so.
    ErrorPtr endedEarly() const {
        std::lock_guard lock(errorMutex_);
        return endedEarly_;
    }
    const std::string& url() const { return url_; }
    double duration() const { return duration_.load(); }
    double rotation() const { return rotation_.load(); }
    PictureLayout pictureLayout() const {
        std::lock_guard lock(sizeMutex_);
        return pictureLayout_;
    }
    bool isSeekable() const { return isSeekable_.load(); }
    // How far past the target of the last seek the packets read since reach, in seconds, for
    // the stream that is least far of the video and audio playing; negative (or minus infinity)
    // while the read has not got there. Any thread.
    double readPastSeekTarget() const;
    std::pair<double, double> naturalSize() const {
        std::lock_guard lock(sizeMutex_);
        return naturalSize_;
    }

  private:
    void openOperation();
    // Opens and analyses the input; on failure frees what it made and returns the error.
    ErrorPtr openInput();
    // Frees the demuxer and the input, opened or only allocated (open and close threads).
    void closeInput();
    void readOperation();
    // False once it turned the state to finished: the loop that called it is over, and whoever
    // moves the state on from finished (a seek, a track change, the next loop pass) starts the
    // next one.
    bool readOnePacket();
    // Moves readUpToSeconds_ on to the end of `packet` (read thread).
    void noteReadUpTo(const AVPacket& packet);
    // Moves `upTo` on to the end of `packet`, a packet of a playing stream (read thread).
    static void noteReadSinceSeek(const Packet& packet, std::atomic<double>& upTo);
    void performSeekSteps();
    void closeOperation();

    // seek and select: flush, request, and restart the read loop after the end.
    void seekStep(double seconds, SeekCompletion completion, FrameStep step = {});
    // Hands what the tracks' flushes dropped (seconds of read-ahead) to releaseQueue_ to free.
    // Read thread, right after the seek steps flushed the tracks.
    void releaseDroppedInput();
    // Caller holds condition_: records the target and completion and enters seeking.
    void requestSeek_Locked(double seconds, SeekCompletion completion, FrameStep step);
    // Opened, or any state in which the read loop runs or has ended.
    static bool acceptsSeek(MESourceState s);
    // Reading, paused or seeking: the read loop has started and not ended.
    static bool isReadLoopRunning(MESourceState s);

    void setState(MESourceState s);
    // Changes state only when it currently is `from`; true when it did.
    bool changeState(MESourceState from, MESourceState to);
    // Records the error, turns the state to failed and tells the events; nothing once closed or
    // failed (a failure is told once, and a closed source tells nothing).
    void fail(ErrorPtr error);
    static int interruptCallback(void* opaque);

    const std::string url_;
    const std::shared_ptr<OrvOptions> options_;
    Events& events_;
    // Set once by bind, before any thread of ours runs.
    std::weak_ptr<SourceDemuxer> self_;
    std::weak_ptr<CodecCapacityDelegate> trackDelegate_;

    platform::OperationQueue operationQueue_;
    // Frees the packets seeks dropped, one batch after another ("..._release" threads).
    platform::OperationQueue releaseQueue_;
    platform::Condition condition_;  // the paused read loop waits on it; state_ writes take it
    std::atomic<MESourceState> state_{MESourceState::idle};

    // Guarded by condition_'s lock, with state_: a seek request and the end of the seek steps
    // must not interleave.
    SeekCompletion seekCompletion_;
    uint64_t seekGeneration_ = 0;
    // Where the pending seek goes. Kept apart from the clock, which the outputs keep writing from
    // their threads: a clock report between the request and the read thread's seek steps would
    // otherwise send the demuxer back to where playback was.
    double seekTarget_ = 0;
    FrameStep seekFrameStep_;  // the pending seek's frame step

    // Operation-queue threads only.
    AVFormatContext* formatCtx_ = nullptr;
    std::unique_ptr<LocalFileInput> input_;

    std::mutex operationsMutex_;  // guards the three operation handles
    std::shared_ptr<platform::Operation> openOperation_;
    std::shared_ptr<platform::Operation> readOperation_;
    std::shared_ptr<platform::Operation> closeOperation_;

    // Published once by the open operation (see the header comment).
    std::atomic<bool> published_{false};
    SourceTracks tracks_;
    std::vector<MediaChapter> chapters_;  // published with tracks_, in the same way
    WantedStreams wantedStreams_;

    // Written by the open operation (duration_ reset by the close operation); read: any thread.
    std::atomic<double> duration_{0};
    std::atomic<double> rotation_{0};
    std::atomic<bool> isSeekable_{false};
    mutable std::mutex sizeMutex_;  // guards naturalSize_ and pictureLayout_
    std::pair<double, double> naturalSize_{0, 0};
    PictureLayout pictureLayout_;    // written by the open operation
    mutable std::mutex errorMutex_;  // guards error_ and endedEarly_
    ErrorPtr error_;
    ErrorPtr endedEarly_;  // written: read thread; read: any thread
    // How far into the media the packets read so far reach, in seconds from its start; read
    // thread only.
    double readUpToSeconds_ = 0;
    // Where the last seek went, and how far (in the streams' own time) the video and the audio
    // packets read since reach. Written: read thread (the seek steps, each packet); read: any
    // thread.
    static constexpr double kNothingRead = std::numeric_limits<double>::infinity();
    std::atomic<double> lastSeekTarget_{0};
    std::atomic<double> readVideoSinceSeek_{-kNothingRead};
    std::atomic<double> readAudioSinceSeek_{-kNothingRead};
};

}  // namespace zv

#pragma once
// The GStreamer pipeline behind OrvAVPlayer: one playbin whose pictures come out of an appsink
// into our own image buffers, and whose sound goes to GStreamer's default audio sink. It is the
// render source of OrvAVPlayerView, so pictures are drawn by the same view and renderer as our
// engine's.
//
// Threads
//   main thread: every public call except the render-source calls below; bus messages. The bus
//       has a sync handler that runs on the posting (streaming) thread, stamps the message with
//       the current run and seek epoch and posts it to our main queue holding this object
//       weakly; the message handler then runs on the main thread.
//   streaming threads (GStreamer's): the appsink's new-preroll and new-sample callbacks hand the
//       picture to our engine's converter, which copies it into one of its pooled image buffers
//       (or converts it to a layout the renderer draws), and leave it in latest_ (frameMutex_).
//       They never wait on anything of ours but that short lock.
//   flush probe on the appsink's pad: runs on the thread that flushes (the seeking one, main,
//       for our seeks); under frameMutex_ it counts the flush and drops the picture not yet
//       taken, so no picture of the old place is handed over after a seek.
//   sound probe on the audio sink's pad: the audio streaming thread (and the seeking thread for
//       flushes); notes when the sound starts after each flush, under soundMutex_.
//   render-source calls (nextOutputFrameAt, currentPlaybackTime) come from the view on main.
//   element-added callback: runs on whichever thread adds an element anywhere in the pipeline
//       (main during load, streaming threads later); it reads localOnly_ and marks the run's
//       own source in sourceSeen_, and hands the element to the subtitles.
//   subtitles (PlaybinSubtitles.h): probes on the text streams' pads, on their streaming
//       threads; described there.
// A local file reads that file and nothing else. One that GStreamer's type finders take for a
// playlist or manifest is refused before playbin is given it (an error of refusalDomain() on the
// bus). Beyond that, while a file:// URI is loaded, an element that
// would fetch more (an adaptive-streaming demuxer following a manifest, a playlist reader, a
// source for any other URI) is refused as it is added. It gets no data (its sink pads drop
// every buffer), a source loses its location, and an error of refusalDomain() goes on the bus.
// Nothing here waits without a bound: state changes to NULL are synchronous in GStreamer and
// join the streaming threads, every other state change is asynchronous and ends in a bus
// message.
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/convert/VideoSwresample.h"
#include "engine/model/BufferProtocol.h"
#include "engine/model/FrameOutput.h"
#include "engine/model/OrvOptions.h"
#include "sysplayer/PlaybinSubtitles.h"

namespace zv {

// A bus message with what the sync handler knew when it was posted.
struct PlaybinMessage {
    std::shared_ptr<GstMessage> message;
    uint64_t run = 0;        // the prepare it belongs to
    uint64_t seekEpoch = 0;  // seeks issued before it was posted
};

class PlaybinPlayer final : public OutputRenderSourceDelegate,
                            public std::enable_shared_from_this<PlaybinPlayer> {
  public:
    using MessageHandler = std::function<void(const PlaybinMessage&)>;
    enum class StreamKind { video, audio, text };
    // The playbin stream kind of a track's media type (subtitles are playbin's text streams).
    static StreamKind streamKindOf(MediaType type) {
        switch (type) {
            case MediaType::audio:
                return StreamKind::audio;
            case MediaType::subtitle:
                return StreamKind::text;
            case MediaType::video:
                break;
        }
        return StreamKind::video;
    }

    // The error domain of a refused file: it names other files or network addresses to read.
    static GQuark refusalDomain();

    // A pipeline when GStreamer and its playbin are usable; otherwise an unusable player whose
    // unusableReason() says what is missing.
    static std::shared_ptr<PlaybinPlayer> make();
    ~PlaybinPlayer() override;
    PlaybinPlayer(const PlaybinPlayer&) = delete;
    PlaybinPlayer& operator=(const PlaybinPlayer&) = delete;

    bool isUsable() const { return playbin_ != nullptr; }
    const std::string& unusableReason() const { return unusableReason_; }
    GstElement* playbin() const { return playbin_; }

    // Main-thread receiver of every bus message of the current run.
    void setMessageHandler(MessageHandler handler) { handler_ = std::move(handler); }

    // Loads `uri` and starts prerolling (PAUSED); the outcome arrives on the bus. False when the
    // pipeline refused at once.
    bool load(const std::string& uri, const OptionMap& sourceOptions);
    // Back to NULL, synchronously; messages and pictures of the run before are dropped.
    void unload();
    bool isLoaded() const { return loaded_; }
    uint64_t run() const { return run_.load(); }
    uint64_t seekEpoch() const { return seekEpoch_.load(); }

    // PLAYING or PAUSED while loaded; nothing otherwise.
    void setPlaying(bool playing);
    bool isRunning() const;  // current or pending state is PLAYING

    // A flushing seek to `seconds` at `rate` (accurate or to the nearest key frame). The next
    // async-done with the new epoch marks its completion. False when the pipeline refused.
    bool seek(double seconds, double rate, bool accurate);
    double appliedRate() const { return appliedRate_; }
    // Whether a picture has come since the last flush (the newest seek's first picture, once
    // the seek has flushed): from then on the position is the new place's, even before the
    // seek's completion reaches the main thread. Any thread.
    bool hasPictureSinceFlush() const;

    // Where playback is, in stream time (seconds): the pictures' clock until the sound starts,
    // then playbin's own answer.
    std::optional<double> position() const;
    std::optional<double> durationSeconds() const;
    bool isSeekable() const;
    // Loaded ranges around `time`: the end of the range that contains it, when known.
    std::optional<double> loadedRangeEnd(double time) const;

    int streamCount(StreamKind kind) const;
    int currentStream(StreamKind kind) const;
    void setCurrentStream(StreamKind kind, int index);
    // The text streams and subtitle files, and which of them the view is fed.
    PlaybinSubtitles& subtitles() { return subtitles_; }
    const PlaybinSubtitles& subtitles() const { return subtitles_; }
    // The caps on the decoded stream's way to the sinks, and its tags; null when unknown.
    GstCaps* streamCaps(StreamKind kind, int index) const;     // caller unrefs
    GstTagList* streamTags(StreamKind kind, int index) const;  // caller unrefs

    // The picture most recently delivered by the appsink (also while the view is detached).
    std::shared_ptr<BufferProtocol> latestPicture() const;
    // Whether the appsink has negotiated a picture format in this run.
    bool hasVideoCaps() const;
    // While detached the view gets no pictures (the player went to the background).
    void setDetached(bool detached) { detached_ = detached; }

    // --- OutputRenderSourceDelegate (the view, main thread) ---
    double currentPlaybackTime() const override { return position().value_or(0); }
    std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) override;
    std::shared_ptr<MEFrame> nextOutputFrameAt(MediaType type, double hostTime) override;
    void setAudioTime(MediaTime) override {}
    void setVideoTime(MediaTime) override {}

  private:
    PlaybinPlayer() = default;
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer self);
    static GstFlowReturn onNewPreroll(GstElement* sink, gpointer self);
    static GstFlowReturn onNewSample(GstElement* sink, gpointer self);
    // Buffers and events on the audio sink's pad: the audio streaming thread; flushes also the
    // seeking thread (main).
    static GstPadProbeReturn onSoundPad(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    // Flush events on the appsink's pad: the seeking thread (main) or a streaming thread.
    static GstPadProbeReturn onFlush(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static void onSourceSetup(GstElement* playbin, GstElement* source, gpointer self);
    static void onElementAdded(GstBin* playbin, GstBin* parent, GstElement* element, gpointer self);
    // Why `element` may not be part of the pipeline of a local file; null when it may.
    const char* refusalReason(GstElement* element);
    // Streaming thread: hands `sample` over unless a flush came after `flushesBefore` (counted
    // before the sample was pulled).
    void takeSample(GstSample* sample, uint64_t flushesBefore);
    uint64_t flushesSoFar() const;

    GstElement* playbin_ = nullptr;  // owned; created and destroyed on main
    GstElement* appsink_ = nullptr;  // owned by playbin_
    std::string unusableReason_;
    MessageHandler handler_;  // main only
    bool loaded_ = false;     // main only
    double appliedRate_ = 1;  // main only: the rate of the last seek
    // Written: main (load); read: the source-setup callback (main or a streaming thread).
    std::mutex sourceOptionsMutex_;  // guards sourceOptions_
    OptionMap sourceOptions_;
    std::atomic<uint64_t> run_{0};        // written: main; read: sync handler, main
    std::atomic<uint64_t> seekEpoch_{0};  // written: main; read: sync handler
    std::atomic<bool> detached_{false};   // written: main; read: main
    // Written: main (load); read: the element-added callback.
    std::atomic<bool> localOnly_{false};
    // Reset by main (load) before the run starts; set by the element-added callback when the
    // run's first URI source (playbin's own, for the loaded file) is added.
    std::atomic<bool> sourceSeen_{false};

    // Written by the sample callbacks, read by the view and the player, under frameMutex_.
    mutable std::mutex frameMutex_;
    std::shared_ptr<MEFrame> pending_;        // not yet taken by the view
    std::shared_ptr<BufferProtocol> latest_;  // the newest picture of the run
    // Flush starts seen on the appsink's pad (written by the flush probe). A picture pulled
    // before one and handed over after it is from before a seek and is dropped.
    uint64_t flushes_ = 0;
    bool pictureSinceFlush_ = false;  // a picture was handed over after the last flush
    bool hasVideoCaps_ = false;
    // The sound since the last flush, from the audio sink's pad probe (soundMutex_ guards the
    // group). soundStartsAt_: written by the probe and by main (unload), read by main
    // (position); the stream time of the first sound in nanoseconds, -1 before it arrives.
    std::mutex soundMutex_;
    std::atomic<int64_t> soundStartsAt_{-1};
    std::optional<GstSegment> soundSegment_;  // the segment the sound's times are in

    // Only the appsink's streaming thread uses it (there is one at a time).
    VideoSwresample converter_;
    // Outlives every streaming thread: the playbin goes to NULL in the destructor's body.
    PlaybinSubtitles subtitles_;
};

}  // namespace zv

#pragma once
// The media source: plays a local media file for the player. It is the composition of three
// rooms, each with one job, and says which room answers each call:
//   SourceDemuxer   the demuxer and its read loop: open (stream analysis, the tracks), reading,
//                   seeks, track selection, close; it holds the source's state machine.
//   RenderClock     the outputs' render source: the frame that is due, the clock, the output
//                   latency, the sound's wait for the first picture.
//   BufferingPolicy the pipelines' capacity delegate's verdict: buffering snapshots, pausing and
//                   resuming the read loop, bit-rate adaptation.
//   SourceSubtitles the subtitle tracks, which one is shown, the decoding of its packets.
//   SoundFeed       the sound's way to the real-time audio thread: a lock-free ring its worker
//                   fills from the audio track, so that the audio thread never takes the queue's
//                   lock nor sets off the capacity notices itself.
// The rooms do not know each other: the demuxer tells this class what happens (its Events), and
// this class hands the clock and the policy the published tracks (SourceTracks.h) with each call
// and carries out the policy's verdicts on the demuxer.
//
// Threads (each room's header says what it shares and how)
//   caller (the player, usually main): prepare, seek, select, shutdown, property reads.
//   "OrvPlayer_MEPlayerItem" serial queue: the demuxer's open, read and close operations, on
//       threads named "..._open", "..._read", "..._close".
//   decode threads, the main thread's picture takes and the sound feed's worker:
//       capacityChanged / trackFinished (via the pipelines), and with them the policy's verdicts
//       and the delegate's reports.
//   real-time audio thread: nextOutputFrame(audio), setAudioTime. They never allocate, lock or
//       wait: the sound comes off the feed's ring and the clock is atomics.
//   "OrvPlayer_MEPlayerItem_sound": the feed's worker (serveSound), woken by every sound
//       request: it refills the ring from the audio track (the takes set off the capacity
//       notices there) and, in the background, takes the pictures that have come due.
//   main thread at display refresh: nextOutputFrame(video), setVideoTime.
//   "OrvPlayer_MEPlayerItem_snapshot" queue: the policy's delayed re-checks.
// Shared state of this class: delegate_ (delegateMutex_, never held across a callback), cutTold_,
// seekPictureTold_ and failedTracks_ (atomics). The
// rooms live as long as this object; the operations and re-checks hold it through weak
// references that share its lifetime.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/decode/TrackProtocol.h"
#include "engine/model/FrameOutput.h"
#include "engine/model/MediaPlayback.h"
#include "engine/model/MediaStates.h"
#include "engine/model/OrvOptions.h"
#include "engine/pipeline/CodecCapacityDelegate.h"
#include "engine/pipeline/PlayerItemTrackProtocol.h"
#include "engine/source/BufferingPolicy.h"
#include "engine/source/MEPlayerDelegate.h"
#include "engine/source/RenderClock.h"
#include "engine/source/SoundFeed.h"
#include "engine/source/SourceDemuxer.h"
#include "engine/source/SourceSubtitles.h"

namespace zv {

class MEPlayerItem final : public MediaPlayback,
                           public OutputRenderSourceDelegate,
                           public CodecCapacityDelegate,
                           private SourceDemuxer::Events,
                           public std::enable_shared_from_this<MEPlayerItem> {
  public:
    static std::shared_ptr<MEPlayerItem> make(std::string url, std::shared_ptr<OrvOptions> options);
    ~MEPlayerItem() override = default;
    MEPlayerItem(const MEPlayerItem&) = delete;
    MEPlayerItem& operator=(const MEPlayerItem&) = delete;

    // MediaPlayback
    double duration() const override { return demuxer_.duration(); }
    std::pair<double, double> naturalSize() const override { return demuxer_.naturalSize(); }
    // While the audio drives the clock: the clock now, read between the output's reports, as
    // heard (the output's latency taken off).
    double currentPlaybackTime() const override { return clock_.currentPlaybackTime(); }
    // How long audio handed to the output takes to be heard (its device buffer), in media
    // seconds. The audio reports what it has handed on; pictures go with what is heard.
    void setOutputLatency(double seconds) { clock_.setOutputLatency(seconds); }
    // The video output put a picture on the screen (main thread).
    void pictureShown() { clock_.pictureShown(); }
    void prepare() override { demuxer_.prepare(); }
    void shutdown() override { demuxer_.shutdown(); }
    // A seek the source cannot carry out (not open yet, failed, closed) completes at once with
    // false, on the caller's thread.
    void seek(double time, SeekCompletion completion) override;

    // Shows the picture next to the one shown at `shownSeconds`: the next one (direction > 0)
    // or the previous one (direction < 0), exactly, for films with B-frames and open GOPs too.
    // Forward takes the next picture already decoded when there is one, moving the clock to it
    // (the completion runs at once); otherwise, and back, it seeks, back to the key frame before
    // the shown picture and further when that is not far enough. The picture stepped to is
    // the one due next, reported as a seek's first picture (sourceSeekPictureQueued).
    void stepFrame(double shownSeconds, int direction, SeekCompletion completion);
    // The container's chapters in time order; empty until the media has opened.
    std::vector<MediaChapter> chapters() const { return demuxer_.chapters(); }

    // Plays `track` (one of assetTracks(), or of subtitleTracks()) instead of the stream of its
    // kind playing now.
    void select(const std::shared_ptr<MediaPlayerTrack>& track);
    // No subtitles shown.
    void hideSubtitles() { subtitles_.hide(); }
    // The film's subtitle streams and the subtitle files beside it or added; empty until the
    // media has opened.
    std::vector<std::shared_ptr<MediaPlayerTrack>> subtitleTracks() const {
        return subtitles_.tracks();
    }
    // Reads a subtitle file and offers it as a track, shown at once when it can be; the track,
    // greyed when the file cannot be read. On the calling thread (the file is read whole).
    std::shared_ptr<MediaPlayerTrack> addSubtitleFile(const std::string& path);
    // What the shown subtitle track brings, for the video view.
    const std::shared_ptr<SubtitleFeed>& subtitleFeed() const { return subtitles_.feed(); }
    // What a subtitle stream keeps of what was read, in bytes (its packets or its events).
    size_t subtitleBytesKept(const MediaPlayerTrack& track) const {
        return subtitles_.keptBytes(track);
    }

    void setDelegate(std::weak_ptr<MEPlayerDelegate> delegate);
    MESourceState state() const { return demuxer_.state(); }
    const std::shared_ptr<OrvOptions>& options() const { return options_; }
    const std::string& url() const { return demuxer_.url(); }
    double rotation() const { return demuxer_.rotation(); }
    // The chosen video stream's projection and stereo packing.
    PictureLayout pictureLayout() const { return demuxer_.pictureLayout(); }
    bool isSeekable() const { return demuxer_.isSeekable(); }
    bool isBackground() const { return clock_.isBackground(); }
    void setBackground(bool background) { clock_.setBackground(background); }
    bool isAudioStalled() const { return clock_.isAudioStalled(); }
    ErrorPtr error() const { return demuxer_.error(); }

    // Stream descriptions in stream order; empty until the media has opened.
    std::vector<std::shared_ptr<TrackProtocol>> assetTracks() const;
    std::shared_ptr<PlayerItemTrackProtocol> videoTrack() const;
    std::shared_ptr<PlayerItemTrackProtocol> audioTrack() const;

    // The serial queue's name, and what its threads are named after.
    static constexpr const char* kQueueName = "OrvPlayer_MEPlayerItem";

    // OutputRenderSourceDelegate
    std::shared_ptr<MEFrame> nextOutputFrame(MediaType type) override;
    std::shared_ptr<MEFrame> nextOutputFrameAt(MediaType type, double hostTime) override;
    void setAudioTime(MediaTime time) override { clock_.setAudioTime(time); }
    void setVideoTime(MediaTime time) override { clock_.setVideoTime(time); }

    // CodecCapacityDelegate
    void capacityChanged(PlayerItemTrackProtocol& track) override;
    void trackFinished(PlayerItemTrackProtocol& track) override;
    void trackFailed(PlayerItemTrackProtocol& track, ErrorPtr error) override;
    std::optional<PresentationClock> presentationClock() const override;
    void frameStepLanded(PlayerItemTrackProtocol& track, double seconds) override;
    bool frameStepMissed(PlayerItemTrackProtocol& track) override;

  private:
    MEPlayerItem(std::string url, std::shared_ptr<OrvOptions> options);

    // SourceDemuxer::Events
    void tracksMade(const SourceTracks& tracks) override;
    std::vector<std::shared_ptr<AssetTrack>> subtitlesMade(AVFormatContext* formatCtx,
                                                           const SourceTracks& tracks) override;
    void subtitlePacket(const AssetTrack& asset, const AVPacket& packet) override;
    void opened() override;
    void failed(ErrorPtr error) override;
    void trackUnplayable(MediaType type, ErrorPtr error) override;
    void seekRequested_Locked(double seconds) override;
    void seekCarriedOut() override;

    // The policy's delayed re-check (snapshot queue).
    void recheckBuffering();
    // The sound feed's serve step (its worker).
    void serveSound();
    std::shared_ptr<MEPlayerDelegate> delegate() const;

    const std::shared_ptr<OrvOptions> options_;
    SourceDemuxer demuxer_;
    RenderClock clock_;
    BufferingPolicy policy_;
    SourceSubtitles subtitles_;

    mutable std::mutex delegateMutex_;  // guards delegate_
    std::weak_ptr<MEPlayerDelegate> delegate_;
    // The end of a file cut short has been told (once per pass to the cut, though the end is
    // reported again). Exchanged by the decode threads and the takes' threads (main, the sound
    // feed's worker); cleared by the seek steps on the read thread, since a seek makes a new
    // pass.
    std::atomic<bool> cutTold_{false};
    // The tracks whose decoder has failed in this run (kVideoFailed, kAudioFailed): buffering
    // counts the others only. Set by the decoding threads; cleared by the seek steps and the
    // next loop pass, which start the tracks' runs again; read: any thread.
    static constexpr unsigned kVideoFailed = 1, kAudioFailed = 2;
    std::atomic<unsigned> failedTracks_{0};
    // The first picture since the last seek has been told of (sourceSeekPictureQueued). Set
    // (to false) by the seek steps on the read thread; exchanged by the decode threads. Starts
    // told: the open's first picture is the view's own business.
    std::atomic<bool> seekPictureTold_{true};
    // The step back under way: the shown picture's time and where its latest seek went (a miss
    // goes further back from there). Written: the caller (stepFrame), the video decoding thread
    // (a miss); read: the video decoding thread.
    std::atomic<double> stepBackFrom_{0};
    std::atomic<double> stepBackSeek_{0};
    // Last, so its worker has stopped before the rooms it serves go.
    SoundFeed feed_;
};

}  // namespace zv

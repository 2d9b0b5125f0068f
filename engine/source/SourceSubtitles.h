#pragma once
// The media source's subtitles: the film's subtitle streams and the subtitle files added to it,
// which of them is shown, and the decoding of the streams' packets, which the read loop hands
// over as it reads them (a decode step on the read thread: subtitle packets are few and small,
// and a packet that does not decode is skipped, so the read loop is never held up).
//
// Every subtitle stream of the film is read and decoded, shown or not, and its events kept: a
// track chosen later has at once what was read, with no seek, including an event that began
// before the point playback stands at (the demuxer cannot go back for it: a seek lands on the
// picture's key frame, after the subtitle packet). What the shown track has goes into the feed
// (engine/model/SubtitleFeed.h) that the video view renders from.
//
// Threads
//   open thread: tracksMade (before the tracks are published).
//   read thread: packet, seekCarriedOut. The decoders are made on the open thread and used only
//       on the read thread afterwards (the serial queue orders the two).
//   caller (the player, usually main): addFile, show, hide, tracks, shown.
// Shared state: tracks_, shown_ and the streams' kept events under mutex_ (never held across
// decoding or a file's loading; the feed's own lock is taken inside it, never the other way).
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/model/OrvOptions.h"
#include "engine/model/SubtitleFeed.h"
#include "engine/source/SubtitleTrack.h"

struct AVFormatContext;
struct AVPacket;

namespace zv {

class AssetTrack;
class SubtitleDecode;
struct SourceTracks;

class SourceSubtitles {
  public:
    SourceSubtitles();
    ~SourceSubtitles();
    SourceSubtitles(const SourceSubtitles&) = delete;
    SourceSubtitles& operator=(const SourceSubtitles&) = delete;

    // Open thread: the film's subtitle streams (their decoders and the fonts the file carries),
    // the files beside `filmPath` and the files `extraFiles` name. Shows a forced or
    // default-marked stream, else a file asked for, else nothing. Returns the streams to read
    // (every one that decodes; none when `disabled`).
    std::vector<std::shared_ptr<AssetTrack>> tracksMade(AVFormatContext* formatCtx,
                                                        const SourceTracks& tracks,
                                                        const std::string& filmPath,
                                                        const std::vector<std::string>& extraFiles,
                                                        bool disabled);

    // Read thread: a packet of `asset`'s stream.
    void packet(const AssetTrack& asset, const AVPacket& packet);
    // Read thread: the demuxer moved; the decoders hold nothing from before.
    void seekCarriedOut();

    // Reads the file and offers it as a track (a broken file gives a greyed track); shows it
    // when `show`. Any thread; reads the whole file on it.
    std::shared_ptr<SubtitleTrack> addFile(const std::string& path, bool show);
    // Shows `track` (one of tracks()): what it has goes to the feed at once, and a stream's
    // further events as the read loop reads them. False when it cannot be shown.
    bool show(const std::shared_ptr<SubtitleTrack>& track);
    void hide();

    std::vector<std::shared_ptr<MediaPlayerTrack>> tracks() const;
    std::shared_ptr<SubtitleTrack> shown() const;
    const std::shared_ptr<SubtitleFeed>& feed() const { return feed_; }

    // Packets of a stream that fail to decode in a row before the stream is dropped.
    static constexpr int kMaxFailuresInARow = 8;
    // Events kept per stream; beyond it the older half goes.
    static constexpr size_t kMaxEventsPerStream = SubtitleFeed::kMaxEvents;

  private:
    std::shared_ptr<SubtitleTrack> trackOf(const AssetTrack& asset) const;
    void startFeed_Locked(const SubtitleTrack& track);

    const std::shared_ptr<SubtitleFeed> feed_ = std::make_shared<SubtitleFeed>();
    mutable std::mutex mutex_;  // guards tracks_ and shown_
    std::vector<std::shared_ptr<SubtitleTrack>> tracks_;
    std::shared_ptr<SubtitleTrack> shown_;

    // The decoders: written on the open thread before publishing; then the read thread's.
    struct StreamDecode {
        std::unique_ptr<SubtitleDecode> decoder;
        int failuresInARow = 0;
    };
    std::map<int, StreamDecode> decoders_;  // by stream index
    // The events read of each stream (by stream index), each once: a seek reads some again.
    // Under mutex_.
    struct Kept {
        std::vector<SubtitleEvent> events;
        std::unordered_set<std::string> seen;
    };
    std::map<int, Kept> kept_;
    // The fonts the film's file carries (Matroska attachments); fixed after the open.
    std::vector<SubtitleFont> fonts_;
    // Headers of the streams, by stream index; fixed after the open.
    std::map<int, std::string> headers_;
    std::map<int, std::pair<int, int>> frameSizes_;
};

}  // namespace zv

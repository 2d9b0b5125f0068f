#pragma once
// The media source's subtitles: the film's subtitle streams and the subtitle files added to it,
// which of them is shown, and the decoding of the streams' packets, which the read loop hands
// over as it reads them (a decode step on the read thread: subtitle packets are few and small,
// and a packet that does not decode is skipped, so the read loop is never held up).
//
// Every subtitle stream of the film is read, shown or not, and kept: a track chosen later has at
// once what was read, with no seek, including an event that began before the point playback
// stands at (the demuxer cannot go back for it: a seek lands on the picture's key frame, after
// the subtitle packet). A text stream keeps its decoded events (a few hundred KB for a film). A
// bitmap stream keeps its packets, as read: a decoded picture is some hundred times its packet
// (half a MB against a few KB), and a film with several bitmap tracks would hold gigabytes of
// pictures nobody looks at. Only the shown track's packets are decoded as they are read; when a
// bitmap track is chosen, and after a seek, its kept packets near the playback position are
// decoded again (with a decoder of their own, from a little before it, so a picture that builds
// on the ones before it comes out whole). What each stream keeps is bounded in bytes
// (OrvOptions::subtitleKeptBytesPerStream); beyond it what lies farthest from the playback
// position goes. What the shown track has decoded goes into the feed (engine/model/SubtitleFeed.h)
// that the video view renders from, which bounds the decoded events by bytes in its turn.
//
// Threads
//   open thread: setKeptBytesPerStream, tracksMade (before the tracks are published).
//   read thread: packet, seekCarriedOut. The live decoders are made on the open thread and used
//       only on the read thread afterwards (the serial queue orders the two).
//   caller (the player, usually main): addFile, show, hide, tracks, shown, keptBytes.
// Shared state: tracks_, shown_ and the streams' kept packets and events under mutex_ (never held
// across decoding or a file's loading; the feed's own lock is taken inside it, never the other
// way). The decoders that decode kept packets again are under replayMutex_ (show on the caller's
// thread and a seek on the read thread may both want them), never held with mutex_.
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

    // Open thread, before tracksMade: the bytes each stream may keep.
    void setKeptBytesPerStream(size_t bytes) { keptBytesPerStream_ = bytes; }

    // Open thread: the film's subtitle streams (their decoders and the fonts the file carries),
    // the files beside `filmPath` and the files `extraFiles` name. Shows what `wanted` asks for
    // when it can (none, a track by its place, the first in one of its languages), else a
    // forced or default-marked stream, else a file asked for, else nothing. Returns the streams
    // to read (every one that decodes; none when `disabled`).
    std::vector<std::shared_ptr<AssetTrack>> tracksMade(
        AVFormatContext* formatCtx, const SourceTracks& tracks, const std::string& filmPath,
        const std::vector<std::string>& extraFiles, bool disabled,
        const std::optional<OrvOptions::WantedSubtitles>& wanted = std::nullopt);

    // Read thread: a packet of `asset`'s stream; playback stands at `positionMs`.
    void packet(const AssetTrack& asset, const AVPacket& packet, int64_t positionMs);
    // Read thread: the demuxer moved to `positionMs`; the live decoders hold nothing from
    // before, and a shown bitmap track has its kept pictures near there decoded again.
    void seekCarriedOut(int64_t positionMs);

    // Reads the file and offers it as a track (a broken file gives a greyed track); shows it
    // when `show`. Any thread; reads the whole file on it.
    std::shared_ptr<SubtitleTrack> addFile(const std::string& path, bool show);
    // Shows `track` (one of tracks()): what it has goes to the feed at once (a bitmap stream's
    // pictures near `positionMs`, where playback stands), and a stream's further events as the
    // read loop reads them. False when it cannot be shown.
    bool show(const std::shared_ptr<SubtitleTrack>& track, int64_t positionMs = 0);
    void hide();

    std::vector<std::shared_ptr<MediaPlayerTrack>> tracks() const;
    std::shared_ptr<SubtitleTrack> shown() const;
    const std::shared_ptr<SubtitleFeed>& feed() const { return feed_; }
    // What a stream of the film keeps now (its packets, or its decoded events), in bytes; 0 for
    // a file or a track that is not one of tracks().
    size_t keptBytes(const MediaPlayerTrack& track) const;

    // Packets of a stream that fail to decode in a row before the stream is dropped.
    static constexpr int kMaxFailuresInARow = 8;
    // Events kept per text stream, whatever their bytes; beyond it the farthest half goes.
    static constexpr size_t kMaxEventsPerStream = SubtitleFeed::kMaxEvents;
    // A bitmap track chosen or seeked has its kept packets from this long before the last one
    // that began at the playback position decoded again: a display set may build on the ones
    // before it (a PGS epoch, a DVB page).
    static constexpr int64_t kReplayBeforeMs = 10'000;
    // ... up to this long after the position: beyond the read-ahead (30 s), since what was read
    // ahead before a seek back is not read again.
    static constexpr int64_t kReplayAheadMs = 60'000;
    // ... and no more pictures than this many bytes, half what the feed holds.
    static constexpr size_t kReplayMaxBytes = SubtitleFeed::kMaxBytes / 2;

  private:
    struct Kept;
    std::shared_ptr<SubtitleTrack> trackOf(const AssetTrack& asset) const;
    void startFeed_Locked(const SubtitleTrack& track);
    bool isBitmap(int index) const { return frameSizes_.count(index) > 0; }
    // Keeps a bitmap stream's packet; true when its track is the one shown.
    bool keepPacket(const AssetTrack& asset, const SubtitleTrack& track, const AVPacket& packet,
                    int64_t positionMs);
    void keepEvents_Locked(Kept& kept, std::vector<SubtitleEvent>& fresh, int64_t positionMs);
    // Decodes `track`'s kept packets near `positionMs` into the feed, if it is still shown.
    void replay(const std::shared_ptr<SubtitleTrack>& track, int64_t positionMs);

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
    // What is kept of each stream (by stream index), each once: a seek reads some again. Under
    // mutex_.
    struct KeptPacket {
        std::vector<uint8_t> data;  // the payload, with the decoders' zeroed padding after it
        int size = 0;
        int64_t pts = 0;  // in the stream's time base
        int64_t duration = 0;
    };
    struct Kept {
        // Text streams: the decoded events and what tells them apart.
        std::vector<SubtitleEvent> events;
        std::unordered_set<std::string> seen;
        // Bitmap streams: the packets, by start (ms) and then place in the file.
        std::map<std::pair<int64_t, int64_t>, std::shared_ptr<const KeptPacket>> packets;
        size_t bytes = 0;
    };
    std::map<int, Kept> kept_;
    size_t keptBytesPerStream_ = OrvOptions::kSubtitleKeptBytesPerStream;  // fixed after the open
    // The decoders of kept packets, by stream index (bitmap streams). Made on the open thread;
    // then under replayMutex_.
    std::mutex replayMutex_;
    std::map<int, std::unique_ptr<SubtitleDecode>> replayDecoders_;
    // The fonts the film's file carries (Matroska attachments); fixed after the open.
    std::vector<SubtitleFont> fonts_;
    // Headers of the streams, by stream index; fixed after the open.
    std::map<int, std::string> headers_;
    std::map<int, std::pair<int, int>> frameSizes_;
};

}  // namespace zv

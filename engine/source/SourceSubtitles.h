#pragma once
// The media source's subtitles: the film's subtitle streams and the subtitle files added to it,
// which of them is shown, and the decoding of the shown stream's packets, which the read loop
// hands over as it reads them (a decode step on the read thread: subtitle packets are few and
// small, and a packet that does not decode is skipped, so the read loop is never held up). What
// is decoded goes into the feed (engine/model/SubtitleFeed.h) that the video view renders from.
//
// Threads
//   open thread: tracksMade (before the tracks are published).
//   read thread: packet, seekCarriedOut. The decoders are made on the open thread and used only
//       on the read thread afterwards (the serial queue orders the two).
//   caller (the player, usually main): addFile, show, hide, tracks, shown.
// Shared state: tracks_ and shown_ under mutex_ (held only to change or copy them, never across
// decoding or a file's loading); the feed locks itself.
#include <map>
#include <memory>
#include <mutex>
#include <string>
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
    // default-marked stream, else nothing; returns the stream to enable for that, or null.
    std::shared_ptr<AssetTrack> tracksMade(AVFormatContext* formatCtx, const SourceTracks& tracks,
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
    // Shows `track` (one of tracks()): a file's events go to the feed at once; a stream's come
    // as the read loop reads them, the caller enabling its stream. False when it cannot be shown.
    bool show(const std::shared_ptr<SubtitleTrack>& track);
    void hide();

    std::vector<std::shared_ptr<MediaPlayerTrack>> tracks() const;
    std::shared_ptr<SubtitleTrack> shown() const;
    const std::shared_ptr<SubtitleFeed>& feed() const { return feed_; }

    // Packets of a stream that fail to decode in a row before the stream is dropped.
    static constexpr int kMaxFailuresInARow = 8;

  private:
    std::shared_ptr<SubtitleTrack> trackOf(const AssetTrack& asset) const;
    void startFeed(const SubtitleTrack& track);

    const std::shared_ptr<SubtitleFeed> feed_ = std::make_shared<SubtitleFeed>();
    mutable std::mutex mutex_;  // guards tracks_ and shown_
    std::vector<std::shared_ptr<SubtitleTrack>> tracks_;
    std::shared_ptr<SubtitleTrack> shown_;

    // Written on the open thread before publishing; then the read thread's.
    struct StreamDecode {
        std::unique_ptr<SubtitleDecode> decoder;
        int failuresInARow = 0;
    };
    std::map<int, StreamDecode> decoders_;  // by stream index
    // The fonts the film's file carries (Matroska attachments); fixed after the open.
    std::vector<SubtitleFont> fonts_;
    // Headers of the streams, by stream index; fixed after the open.
    std::map<int, std::string> headers_;
    std::map<int, std::pair<int, int>> frameSizes_;
};

}  // namespace zv

#pragma once
// The subtitles of the system player, drawn as our engine's are: by the video view from a
// SubtitleFeed (engine/model/SubtitleFeed.h), over the picture on both ways to the screen, by the
// time of the picture shown and the options' subtitle delay.
//
// Where they come from:
//   - the film's subtitle streams, as playbin reads them. playbin's text goes to a sink of ours
//     (makeTextSink) instead of GStreamer's overlay, which would burn it into the pictures (and
//     draws nothing at all without its text renderer plug-in). The events are taken on the way
//     to that sink, at each text stream's pad of playbin's text selector, so every stream is
//     read, shown or not, and a stream chosen later has at once what was read of it. The
//     encoded text (SubRip as GStreamer's markup, ASS/SSA lines, plain text) is decoded by our
//     engine's subtitle decoders, so a film's subtitles look alike in both players; so are the
//     bitmap formats playbin hands on undecoded (PGS, DVB, DVD). The times are the streams' own
//     (stream time), the same clock as the pictures' times.
//   - the subtitle files beside the film and the ones given with it or dropped on it, read
//     whole by our engine's file reader (SubtitleTrack), as our engine offers them.
// Threads
//   streaming threads (GStreamer's, one per text stream): the probe on the stream's selector
//       pad: its events (stream start, caps, segment, flush stop) and buffers, all serialized on
//       that pad, so a stream's decoder and segment are used by one thread at a time.
//   any thread: elementAdded (playbin's element-added callback), which connects to the pads of
//       every stream selector as they are made.
//   main thread: everything else.
// Shared: the streams' descriptions and kept events, the shown track and the automatic choice
// under mutex_. The feed's own lock is taken inside mutex_, never the other way; no lock is held
// while decoding.
#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/model/SubtitleFeed.h"
#include "engine/source/SubtitleTrack.h"

namespace zv {

class PlaybinSubtitles {
  public:
    PlaybinSubtitles() = default;
    ~PlaybinSubtitles();
    PlaybinSubtitles(const PlaybinSubtitles&) = delete;
    PlaybinSubtitles& operator=(const PlaybinSubtitles&) = delete;

    // Gives `playbin` (not owned; it outlives every call here) our text sink and keeps its text
    // streams on.
    void attach(GstElement* playbin);
    // Any thread: an element was added somewhere in playbin.
    void elementAdded(GstElement* element);

    // Main: the item loaded next. `filmPath` (empty for a remote film) finds the files beside
    // it; `files` are the ones given with it; with `disabled` nothing is shown on its own.
    void setItem(const std::string& filmPath, const std::vector<std::string>& files, bool disabled);
    // Main: the item is ready (prerolled): a stream marked default is shown, else a file given
    // with the film.
    void itemReady();
    // Main: the picture's size, the frame of bitmap streams that do not give theirs.
    void setPictureSize(std::pair<double, double> size);
    // Main, with the pipeline stopped: the item's streams, files and choice are forgotten.
    void unload();

    const std::shared_ptr<SubtitleFeed>& feed() const { return feed_; }

    // Main: playbin's text stream `index`.
    bool showStream(int index);
    bool isStreamShown(int index) const;
    // False once its format turned out not to decode.
    bool isStreamPlayable(int index) const;
    // Main: a file track (one of files()).
    bool showFile(const std::shared_ptr<SubtitleTrack>& track);
    // Main: reads the file, offers it and shows it when it can be read.
    std::shared_ptr<SubtitleTrack> addFile(const std::string& path);
    std::vector<std::shared_ptr<SubtitleTrack>> files() const;
    // Main: nothing shown.
    void hide();

    // SubRip markup (what our engine's SubRip decoder reads) of a text in GStreamer's markup:
    // its entities unescaped, a span's foreground colour as a font colour, and the tags SubRip
    // has no word for dropped (their text kept).
    static std::string subripOfMarkup(std::string_view markup);

    // Events kept per stream; beyond it the older half goes.
    static constexpr size_t kMaxEventsPerStream = SubtitleFeed::kMaxEvents;
    // Buffers of a stream that fail to decode in a row before the stream is dropped.
    static constexpr int kMaxFailuresInARow = 8;

  private:
    struct Stream;
    static GstPadProbeReturn onStreamPad(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static void onSelectorPad(GstElement* selector, GstPad* pad, gpointer self);
    // The streaming thread of `stream`'s pad.
    GstPadProbeReturn streamEvent(Stream& stream, GstEvent* event);
    void streamBuffer(Stream& stream, GstBuffer* buffer);
    std::shared_ptr<Stream> streamAt(int index) const;
    void show_Locked(const std::shared_ptr<Stream>& stream);
    void hide_Locked();
    void showFile_Locked(const std::shared_ptr<SubtitleTrack>& track);
    void startFeed_Locked(const Stream& stream);

    GstElement* playbin_ = nullptr;  // not owned; set once by attach
    const std::shared_ptr<SubtitleFeed> feed_ = std::make_shared<SubtitleFeed>();

    mutable std::mutex mutex_;  // guards everything below
    // Every pad of playbin's stream selectors seen in this item; a pad found to carry anything
    // but text stays here inert.
    std::vector<std::shared_ptr<Stream>> streams_;
    std::vector<std::shared_ptr<SubtitleTrack>> files_;
    std::shared_ptr<Stream> shownStream_;
    std::shared_ptr<SubtitleTrack> shownFile_;
    // Until the user chooses, a stream marked default that is learnt of after the item became
    // ready is shown (its first data may come late), also over a file given with the film.
    bool autoChoice_ = false;
    bool itemReady_ = false;
    std::vector<std::shared_ptr<SubtitleTrack>> askedFiles_;  // given with the film
    std::pair<int, int> pictureSize_{0, 0};
};

}  // namespace zv

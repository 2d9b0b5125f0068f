#pragma once
// The subtitles of the track shown now, on their way from the media source to the video view.
// The source decodes subtitle packets as it reads them (or a whole file at once) into events and
// adds them here; the view takes what is new at each picture and renders the events due at that
// picture's time. Events stay once added, up to a bound in bytes: a seek back within what was
// read finds its events again, and an event that began before the point a seek lands on (the
// demuxer lands on the picture's key frame, after the subtitle packet) is still known when it was
// read before. Beyond the bound the events farthest from where the producer stands go (bitmap
// events are pictures: a film's worth of them would not fit); the source hands the ones near a
// seek or a track choice again from what it keeps of the stream, and a bitmap event handed
// twice is held once.
//
// Threads: the producers are the read thread (embedded tracks) and the caller of a track choice
// (start, stop, a file's events); the consumer is the view's thread (main). All fields are under
// mutex_, held only to copy; version_ is atomic so the consumer can tell cheaply that nothing
// changed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zv {

// One subtitle event. Text events carry an ASS dialogue line in the form the media library's
// decoders hand over ("ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text"), which
// the renderer takes as it is; bitmap events carry premultiplied BGRA rectangles placed in a
// frame of the track's size.
struct SubtitleBitmap {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // width x height, premultiplied BGRA, rows top down. Shared, never changed once made: the
    // feed and the view's renderer hold the same pixels.
    std::shared_ptr<const std::vector<uint32_t>> pixels;
};

struct SubtitleEvent {
    int64_t startMs = 0;
    int64_t durationMs = 0;
    std::string line;                     // text events
    std::vector<SubtitleBitmap> bitmaps;  // bitmap events
};

// What tells an event read again (after a seek) from another: its times and its text without
// the read order (a decoder counts that on its own and restarts it at a seek), or its
// rectangles' places.
std::string subtitleEventKey(const SubtitleEvent& e);

// A font the track's file carries (a Matroska attachment).
struct SubtitleFont {
    std::string name;
    std::string data;
};

class SubtitleFeed {
  public:
    // What the consumer has taken so far.
    struct Cursor {
        uint64_t generation = 0;
        size_t next = 0;
        uint64_t version = 0;
    };
    // What is new for a cursor.
    struct Update {
        // The track changed (or its events were dropped to stay bounded): start afresh with
        // this header and these fonts. `active` false: nothing is shown.
        bool restart = false;
        bool active = false;
        std::string header;
        std::vector<SubtitleFont> fonts;
        // The bitmap frame's size (0 for text tracks).
        int frameWidth = 0;
        int frameHeight = 0;
        std::vector<SubtitleEvent> events;
    };

    // Up to this many events and bytes are kept; beyond either, the events farthest from where
    // the producer stands go until half the bound is left, and the consumer starts afresh from
    // the rest. Text events are small (a long film has a few thousand); 32 MiB hold some sixty
    // decoded pictures of a Blu-ray track, minutes of film around the playback position.
    static constexpr size_t kMaxEvents = 200000;
    static constexpr size_t kMaxBytes = size_t(32) << 20;
    // Bytes an event holds (its text, its pixels).
    static size_t bytesOf(const SubtitleEvent& event);

    explicit SubtitleFeed(size_t maxBytes = kMaxBytes) : maxBytes_(maxBytes) {}

    // A new track: `header` is its ASS header (styles, play resolution); bitmap tracks give
    // their frame size.
    void start(std::string header, std::vector<SubtitleFont> fonts, int frameWidth = 0,
               int frameHeight = 0);
    // No subtitles.
    void stop();
    // `nearMs`: where the producer stands (the playback position); the events farthest from it
    // go first when the bound is passed. Without it, the last event's start. An event of a
    // bitmap track whose start the feed holds already is passed over.
    void add(SubtitleEvent event, std::optional<int64_t> nearMs = std::nullopt);
    void add(std::vector<SubtitleEvent> events, std::optional<int64_t> nearMs = std::nullopt);

    // Consumer: false when nothing changed since `cursor`.
    bool take(Cursor& cursor, Update& update);
    uint64_t version() const { return version_.load(); }
    // What the events held take, roughly.
    size_t bytes() const;

  private:
    void add_Locked(SubtitleEvent event);
    void trim_Locked(int64_t nearMs);

    const size_t maxBytes_;
    mutable std::mutex mutex_;  // guards everything below but version_
    uint64_t generation_ = 1;
    bool active_ = false;
    std::string header_;
    std::vector<SubtitleFont> fonts_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    std::vector<SubtitleEvent> events_;
    size_t bytes_ = 0;                  // what events_ hold, roughly
    std::set<int64_t> bitmapStarts_;    // the starts of events_, for a bitmap track
    std::atomic<uint64_t> version_{1};  // written: producers (under mutex_); read: consumer
};

}  // namespace zv

#pragma once
// Small pictures of a film for the time slider's hover: the key frame at or before a time,
// scaled once to kPictureSide pixels on its longer side and kept for the film.
//
// It has a demuxer and a software decoder of its own, on the film's local file only
// (LocalFileInput: nested opens refused, playlists and manifests refused), so it never touches
// the playing film's source, queues or decoders, and a file can make it read nothing else.
//
// Never delaying the playing film: one thread, at the lowest CPU and I/O priority, decoding one
// picture at a time on one core; requests do not queue up: a new one replaces the one waiting
// (the newest hover wins), while the picture being decoded is finished and kept.
//
// A key frame that does not decode (broken, or a stream whose key frames are not where the
// container says) is decoded past: the first whole picture after it is taken, as long as the
// search has used less than kDecodeBudgetSeconds of the thread's CPU time; after that the answer
// is "no picture" and the slider shows the time only. CPU time rather than the wall clock: the
// thread runs at the lowest priority, so a busy machine slows it down without it doing more.
//
// Threads
//   caller (the main thread in the viewer): construction, request, cached, destruction. The
//       destructor never waits for the decoder: it tells the preview thread to stop (a demuxer
//       wait is interrupted, a decode ends after its packet), waits only for a delivery in
//       progress to return, and lets the thread end on its own (it holds what it uses).
//   the preview thread ("OrvPlayer_FramePreviewer"): opens the file, then serves requests; only
//       it touches the demuxer, the decoder and the scaler. `delivery` runs on it, never after
//       the destructor has returned.
// Shared state (Worker, held by both): its mutex guards the request waiting, the status and the
//   cache (entries are shared_ptr to pictures that never change, so a caller keeps one without
//   the lock); `stopping` is atomic, written under that mutex and also read by the demuxer's
//   interrupt callback; a second mutex is held around each delivery.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

// A preview picture: 32-bit pixels, blue, green, red, opaque (0xffRRGGBB as little-endian words),
// rows tightly packed, already turned the way the film is shown.
struct PreviewPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
    double seconds = 0;           // the picture's own presentation time
};

// What the previewer knows of a time: the picture to show, or none (the time only).
struct PreviewResult {
    double requestedSeconds = 0;
    std::shared_ptr<const PreviewPicture> picture;  // null: no picture for this time
};

class FramePreviewer {
  public:
    // The longer side of a picture as shown: 160 px, a thumbnail the eye recognises; a 16:9
    // film's is 160x90 (57 KB), a portrait film's 90x160.
    static constexpr int kPictureSide = 160;
    // The longest search for a picture, in the preview thread's CPU seconds.
    static constexpr double kDecodeBudgetSeconds = 0.2;
    // Pictures kept per film: 256 of 160x90 are under 15 MB; the least recently used goes.
    static constexpr size_t kCacheEntries = 256;
    static constexpr const char* kThreadName = "OrvPlayer_FramePreviewer";

    enum class Status {
        opening,     // the file is being opened
        ready,       // requests are answered with pictures
        noPictures,  // not a film (music, a file that does not open, no decodable video):
                     // every request is answered with no picture
    };

    // Preview thread: the answer to a request. Requests answered from the cache at once are
    // delivered too.
    using Delivery = std::function<void(const PreviewResult&)>;

    // Starts the preview thread on the film at `url` (a path or file URL; anything else has no
    // pictures).
    FramePreviewer(std::string url, Delivery delivery);
    ~FramePreviewer();
    FramePreviewer(const FramePreviewer&) = delete;
    FramePreviewer& operator=(const FramePreviewer&) = delete;

    // Asks for the picture at `seconds`; replaces a request still waiting. Any thread.
    void request(double seconds);
    // What is already known for `seconds` (from an earlier answer); nothing when it would take a
    // decode. Any thread.
    std::optional<PreviewResult> cached(double seconds) const;
    Status status() const;
    // Requests decoded so far (not those answered from the cache); for tests and benchmarks.
    uint64_t decodes() const;

  private:
    struct Media;   // the demuxer, decoder and scaler: preview thread only
    struct Worker;  // what the preview thread shares with the callers; both hold it
    std::shared_ptr<Worker> worker_;
};

}  // namespace zv

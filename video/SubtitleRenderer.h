#pragma once
// Renders the subtitles due at a time into a premultiplied BGRA image the size of the picture as
// it is shown: text tracks (ASS/SSA, and the text formats, which reach it as ASS events) with
// libass, fonts found through fontconfig and the fonts the film carries; bitmap tracks by
// scaling their rectangles from the track's frame into the image. libass's glyph and bitmap
// caches are bounded here. libass itself (its library, renderer and font set-up) is made when a
// text track is first shown: most films play without subtitles, and every view has a renderer.
//
// Threads: none of its own; one thread at a time (the video view's, main). No GL and no toolkit,
// so that the fuzz target can drive it.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/model/SubtitleFeed.h"

struct ass_library;
struct ass_renderer;
struct ass_track;

namespace zv {

class SubtitleRenderer {
  public:
    SubtitleRenderer();
    ~SubtitleRenderer();
    SubtitleRenderer(const SubtitleRenderer&) = delete;
    SubtitleRenderer& operator=(const SubtitleRenderer&) = delete;

    // What a feed brought (SubtitleFeed::take).
    void apply(const SubtitleFeed::Update& update);
    // Whether a track is shown.
    bool isActive() const { return active_; }
    // Whether libass has been made (a text track was shown); for tests.
    bool hasTextRenderer() const { return renderer_ != nullptr; }

    // The rendered subtitles: width x height pixels, rows top down; `box` the part with
    // anything in it (empty: nothing to show).
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        struct Box {
            int x = 0, y = 0, width = 0, height = 0;
            bool empty() const { return width <= 0 || height <= 0; }
        } box;
    };
    // Renders what is due at `ms` into `image`, an image of width x height (the picture's shown
    // rectangle); `pictureWidth` x `pictureHeight` is the picture's own size (its aspect).
    // False when the image is as it was (same events, same size): nothing to upload.
    bool render(int64_t ms, int width, int height, int pictureWidth, int pictureHeight,
                Image& image);

    // Bounds of libass's caches: glyphs, and megabytes of rendered bitmaps.
    static constexpr int kGlyphCacheMax = 2000;
    static constexpr int kBitmapCacheMegabytes = 32;

  private:
    void addTextEvent(const SubtitleEvent& event);
    void clearImage(Image& image);
    void renderText(int64_t ms, int width, int height, int pictureWidth, int pictureHeight,
                    Image& image, bool& changed);
    void renderBitmaps(int64_t ms, int width, int height, Image& image, bool& changed);
    void setUpFonts(const std::vector<SubtitleFont>& fonts);
    // libass's library and renderer, made the first time; false when libass cannot be had.
    bool makeTextRenderer();

    ass_library* library_ = nullptr;
    ass_renderer* renderer_ = nullptr;
    ass_track* track_ = nullptr;
    bool fontsSet_ = false;
    bool active_ = false;
    bool bitmap_ = false;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    // Events already given to libass: the same event read again (after a seek back) is not
    // added twice. Their read order is ours, since a decoder restarts its count at a seek.
    std::unordered_set<std::string> seen_;
    int64_t readOrder_ = 0;
    // Bitmap events, by start.
    std::vector<SubtitleEvent> bitmaps_;
    // The last render: what was due and at which size; a bitmap event's index.
    int lastWidth_ = -1;
    int lastHeight_ = -1;
    long lastBitmap_ = -2;
    bool restarted_ = true;
};

}  // namespace zv

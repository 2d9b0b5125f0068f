/*
 * Turns subtitle events into one premultiplied 32-bit image the size of the shown picture. apply()
 * takes in a feed's updates: a restart drops the old state and picks the mode, bitmap when the
 * update has a frame size, otherwise text through libass. render() then draws what is due at a
 * time into the caller's image, which must be passed back unchanged because an unchanged result
 * leaves its pixels alone. The two are tied by restarted_, which apply() sets to force a redraw
 * and render() clears after drawing.
 */
#include "video/SubtitleRenderer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <ass/ass.h>
}

#include "platform/dispatch/Log.h"

namespace zv {

namespace {
// The font libass falls back to when a style's font is not found (fontconfig's own choice).
constexpr const char* kDefaultFamily = "sans-serif";
// A side above this (pixels) is not rendered: absurd sizes from a broken file.
constexpr int kMaxSide = 16384;

// Premultiplied `src` over `dst`, both BGRA in a 32-bit value.
inline uint32_t over(uint32_t dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    // The colours are scaled by a here, and adding 127 before dividing by 255 rounds to nearest.
    // Red 255 at a = 128 over opaque black gives red 128 and alpha 128 + 127 = 255.
    const uint32_t inv = 255 - a;
    const uint32_t da = (dst >> 24) & 0xff, dr = (dst >> 16) & 0xff, dg = (dst >> 8) & 0xff,
                   db = dst & 0xff;
    const uint32_t oa = a + (da * inv + 127) / 255;
    const uint32_t orr = (r * a + 127) / 255 + (dr * inv + 127) / 255;
    const uint32_t og = (g * a + 127) / 255 + (dg * inv + 127) / 255;
    const uint32_t ob = (b * a + 127) / 255 + (db * inv + 127) / 255;
    return (std::min(oa, 255u) << 24) | (std::min(orr, 255u) << 16) | (std::min(og, 255u) << 8) |
           std::min(ob, 255u);
}

void grow(SubtitleRenderer::Image::Box& box, int x0, int y0, int x1, int y1) {
    // An empty box is replaced, not joined, or its 0,0 corner would stretch the result to the
    // image's origin.
    if (box.empty()) {
        box = {x0, y0, x1 - x0, y1 - y0};
        return;
    }
    // The far edges are taken before x and y move, since they depend on the old origin.
    const int bx1 = std::max(box.x + box.width, x1), by1 = std::max(box.y + box.height, y1);
    box.x = std::min(box.x, x0);
    box.y = std::min(box.y, y0);
    box.width = bx1 - box.x;
    box.height = by1 - box.y;
}
}  // namespace

namespace {
// libass's messages go to our log category, never to stderr by themselves; only its errors and
// warnings (levels up to 2) are worth formatting.
constexpr int kAssLogLevelMax = 2;

void assMessage(int level, const char* format, va_list args, void*) {
    if (level > kAssLogLevelMax) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    platform::logMessage("subtitles", text);
}
}  // namespace

SubtitleRenderer::SubtitleRenderer() = default;

bool SubtitleRenderer::makeTextRenderer() {
    // A library without a renderer means an earlier attempt failed, and it is not repeated. A
    // failed library init leaves library_ null, so the next call tries again.
    if (library_) return renderer_ != nullptr;
    library_ = ass_library_init();
    if (!library_) return false;
    ass_set_message_cb(library_, &assMessage, nullptr);
    ass_set_extract_fonts(library_, 0);
    renderer_ = ass_renderer_init(library_);
    if (renderer_) ass_set_cache_limits(renderer_, kGlyphCacheMax, kBitmapCacheMegabytes);
    return renderer_ != nullptr;
}

// libass needs its tracks and renderer released before the library they were made from.
SubtitleRenderer::~SubtitleRenderer() {
    if (track_) ass_free_track(track_);
    if (renderer_) ass_renderer_done(renderer_);
    if (library_) ass_library_done(library_);
}

void SubtitleRenderer::setUpFonts(const std::vector<SubtitleFont>& fonts) {
    if (!renderer_) return;
    // An update without fonts keeps the set already loaded and avoids another font setup; the
    // first call goes on even when empty, so that the system fonts are found.
    if (fontsSet_ && fonts.empty()) return;
    ass_clear_fonts(library_);
    for (const auto& f : fonts)
        ass_add_font(library_, f.name.c_str(), f.data.data(), int(f.data.size()));
    // Fontconfig finds the system's fonts (its cache makes this quick after the first time).
    ass_set_fonts(renderer_, nullptr, kDefaultFamily, ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    fontsSet_ = true;
}

void SubtitleRenderer::apply(const SubtitleFeed::Update& update) {
    if (update.restart) {
        if (track_) ass_free_track(track_);
        track_ = nullptr;
        seen_.clear();
        readOrder_ = 0;
        bitmaps_.clear();
        // Forces a redraw even if the new source's first event has the same index as lastBitmap_,
        // which is not reset here.
        restarted_ = true;
        frameWidth_ = update.frameWidth;
        frameHeight_ = update.frameHeight;
        bitmap_ = frameWidth_ > 0 && frameHeight_ > 0;
        if (update.active && !bitmap_ && makeTextRenderer()) {
            track_ = ass_new_track(library_);
            if (track_) {
                std::string header = update.header;
                ass_process_codec_private(track_, header.data(), int(header.size()));
                // libass's own duplicate check by read order is turned off, because addTextEvent()
                // renumbers the lines and filters repeats through seen_.
                ass_set_check_readorder(track_, 0);
                setUpFonts(update.fonts);
            }
        }
    }
    active_ = update.active;
    for (const auto& e : update.events) {
        // In bitmap mode an event with neither bitmaps nor text is kept too: it draws nothing, but
        // its start ends the event before it.
        if (!e.bitmaps.empty() || (bitmap_ && e.line.empty())) {
            bitmaps_.push_back(e);
            // Sorting may shift the indices, so lastBitmap_ can no longer tell whether the same
            // event is showing.
            restarted_ = true;
        } else if (!e.line.empty()) {
            addTextEvent(e);
        }
    }
    // renderBitmaps() relies on start order. Among equal starts the stable sort keeps arrival
    // order, and the last to arrive is the one shown.
    if (!bitmaps_.empty())
        std::stable_sort(bitmaps_.begin(), bitmaps_.end(),
                         [](auto& a, auto& b) { return a.startMs < b.startMs; });
}

void SubtitleRenderer::addTextEvent(const SubtitleEvent& event) {
    if (!track_) return;
    // "ReadOrder,Layer,...": the decoder's read order is replaced by ours.
    const size_t comma = event.line.find(',');
    const std::string rest = comma == std::string::npos ? event.line : event.line.substr(comma + 1);
    // The key leaves out the read order, so an event delivered again under another number is still
    // dropped. "7,0,Default,Hi" is keyed by its times and "0,Default,Hi", and goes to libass as
    // "0,0,Default,Hi" if it is the first.
    std::string key = std::to_string(event.startMs) + ':' + std::to_string(event.durationMs) + ':';
    key += rest;
    if (!seen_.insert(std::move(key)).second) return;
    std::string line = std::to_string(readOrder_++) + ',' + rest;
    ass_process_chunk(track_, line.data(), int(line.size()), event.startMs, event.durationMs);
    restarted_ = true;
}

// Wipes only the box, which is enough because pixels outside it are always zero; whatever draws
// into the image must therefore grow the box over what it wrote.
void SubtitleRenderer::clearImage(Image& image) {
    if (image.box.empty()) return;
    for (int y = image.box.y; y < image.box.y + image.box.height; ++y)
        std::fill_n(image.pixels.begin() + ptrdiff_t(y) * image.width + image.box.x,
                    image.box.width, 0u);
    image.box = {};
}

bool SubtitleRenderer::render(int64_t ms, int width, int height, int pictureWidth,
                              int pictureHeight, Image& image) {
    width = std::clamp(width, 0, kMaxSide);
    height = std::clamp(height, 0, kMaxSide);
    bool changed = false;
    if (image.width != width || image.height != height) {
        image.width = width;
        image.height = height;
        image.pixels.assign(size_t(width) * size_t(height), 0u);
        image.box = {};
        changed = true;
    }
    const bool sizeChanged = width != lastWidth_ || height != lastHeight_;
    lastWidth_ = width;
    lastHeight_ = height;
    if (!active_ || width == 0 || height == 0) {
        if (!image.box.empty()) {
            clearImage(image);
            changed = true;
        }
        return changed;
    }
    // Resizing blanks the pixels, so the "nothing changed" shortcuts of both modes must be
    // overridden.
    if (sizeChanged) restarted_ = true;
    if (bitmap_)
        renderBitmaps(ms, width, height, image, changed);
    else
        renderText(ms, width, height, pictureWidth, pictureHeight, image, changed);
    // The early return above leaves the flag set, so a redraw requested while nothing can be drawn
    // is still owed to a later call.
    restarted_ = false;
    return changed;
}

void SubtitleRenderer::renderText(int64_t ms, int width, int height, int pictureWidth,
                                  int pictureHeight, Image& image, bool& changed) {
    if (!track_ || !renderer_) {
        if (!image.box.empty()) {
            clearImage(image);
            changed = true;
        }
        return;
    }
    ass_set_frame_size(renderer_, width, height);
    if (pictureWidth > 0 && pictureHeight > 0) {
        ass_set_storage_size(renderer_, pictureWidth, pictureHeight);
        // How wide a picture pixel appears on screen: 720x576 shown at 1024x576 gives 1.778 / 1.25
        // = 1.42, and a picture shown in its own shape gives 1.
        ass_set_pixel_aspect(renderer_,
                             (double(width) / height) / (double(pictureWidth) / pictureHeight));
    }
    int change = 0;
    ASS_Image* images = ass_render_frame(renderer_, track_, ms, &change);
    // A change of 0 means libass produced the same images as last time, which the caller's image
    // still holds unless a restart or resize intervened.
    if (change == 0 && !restarted_) return;
    clearImage(image);
    changed = true;
    for (ASS_Image* img = images; img; img = img->next) {
        if (img->w <= 0 || img->h <= 0) continue;
        const uint32_t c = img->color;
        const uint32_t r = c >> 24, g = (c >> 16) & 0xff, b = (c >> 8) & 0xff;
        // The colour's low byte is transparency, not opacity: 0x40 gives alpha 191, and a coverage
        // of 128 then blends with 128 * 191 / 255 = 95.
        const uint32_t alpha = 255 - (c & 0xff);
        // Glyph images may hang over the frame's edges. The target is clipped here, while source
        // reads stay relative to dst_x and dst_y so the visible part keeps its place.
        const int x0 = std::max(img->dst_x, 0), y0 = std::max(img->dst_y, 0);
        const int x1 = std::min(img->dst_x + img->w, width);
        const int y1 = std::min(img->dst_y + img->h, height);
        if (x0 >= x1 || y0 >= y1) continue;
        for (int y = y0; y < y1; ++y) {
            const unsigned char* src = img->bitmap + ptrdiff_t(y - img->dst_y) * img->stride;
            uint32_t* dst = image.pixels.data() + ptrdiff_t(y) * width;
            for (int x = x0; x < x1; ++x) {
                const uint32_t k = src[x - img->dst_x] * alpha / 255;
                if (k) dst[x] = over(dst[x], r, g, b, k);
            }
        }
        grow(image.box, x0, y0, x1, y1);
    }
}

void SubtitleRenderer::renderBitmaps(int64_t ms, int width, int height, Image& image,
                                     bool& changed) {
    // The event shown: the last that started, until its end or the next one's start.
    long shown = -1;
    for (size_t i = 0; i < bitmaps_.size(); ++i) {
        const auto& e = bitmaps_[i];
        if (e.startMs > ms) break;
        // Cutting each event at the next start leaves at most one match. An event at 1000 ms
        // lasting 5000 ms, followed by one at 3000 ms, shows up to 2999 ms.
        const int64_t end = i + 1 < bitmaps_.size()
                                ? std::min(e.startMs + e.durationMs, bitmaps_[i + 1].startMs)
                                : e.startMs + e.durationMs;
        if (ms < end) shown = long(i);
    }
    if (shown == lastBitmap_ && !restarted_) return;
    lastBitmap_ = shown;
    clearImage(image);
    changed = true;
    // With nothing due, the cleared image is itself the change to report.
    if (shown < 0 || frameWidth_ <= 0 || frameHeight_ <= 0) return;
    const double sx = double(width) / frameWidth_, sy = double(height) / frameHeight_;
    for (const auto& b : bitmaps_[size_t(shown)].bitmaps) {
        if (!b.pixels || b.pixels->size() < size_t(b.width) * size_t(b.height)) continue;
        // Both edges are scaled, rather than the start and the width, so bitmaps that touch in the
        // source still touch after rounding.
        const int x0 = std::clamp(int(b.x * sx), 0, width);
        const int y0 = std::clamp(int(b.y * sy), 0, height);
        const int x1 = std::clamp(int((b.x + b.width) * sx), 0, width);
        const int y1 = std::clamp(int((b.y + b.height) * sy), 0, height);
        if (x0 >= x1 || y0 >= y1) continue;
        for (int y = y0; y < y1; ++y) {
            // Picks the nearest source row by truncation, clamped because rounding can step just
            // outside: at sy = 1.5 a bitmap at y = 1 starts on row 1, and int(1 / 1.5) - 1 is -1.
            const int srcY = std::clamp(int(y / sy) - b.y, 0, b.height - 1);
            uint32_t* dst = image.pixels.data() + ptrdiff_t(y) * width;
            for (int x = x0; x < x1; ++x) {
                const int srcX = std::clamp(int(x / sx) - b.x, 0, b.width - 1);
                const uint32_t p = (*b.pixels)[size_t(srcY) * b.width + srcX];
                const uint32_t a = p >> 24;
                if (!a) continue;
                // Already premultiplied: src + dst * (1 - a).
                const uint32_t d = dst[x], inv = 255 - a;
                // Alpha and colours share this formula. The cap at 255 keeps a colour larger than
                // its alpha from spilling into the neighbouring channel.
                auto ch = [&](int shift) {
                    return std::min(
                        255u, ((p >> shift) & 0xff) + (((d >> shift) & 0xff) * inv + 127) / 255);
                };
                dst[x] = (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
            }
        }
        grow(image.box, x0, y0, x1, y1);
    }
}

}  // namespace zv

/*
 * Opens a libavcodec subtitle decoder for one stream and turns its packets into events timed in
 * milliseconds. Opening settles the time base, the stream kind and the ASS header, which later
 * calls rely on. Each decoded packet gets one start and duration; text rectangles then become
 * separate events, while bitmap rectangles are converted to premultiplied pixels and gathered in
 * one event. A flush clears the decoder's state but keeps the context open and the header
 * unchanged.
 */
#include "engine/decode/SubtitleDecode.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mathematics.h>
}

namespace zv {

namespace {
// A text event whose end neither the packet nor the decoder says lasts this long (as players
// commonly show such lines).
constexpr int64_t kUnknownDurationMs = 5000;
// Bitmap rectangles larger than this are not taken (absurd sizes from a broken stream).
constexpr int kMaxBitmapSide = 8192;
// The header the text decoders use when the codec gives none: the library's own default style.
constexpr const char* kDefaultHeader =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\nScaledBorderAndShadow: "
    "yes\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
    "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
    "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// A rejected rectangle comes back with null pixels, which is what decode() tests before keeping
// it.
SubtitleBitmap bitmapOf(const AVSubtitleRect& rect) {
    SubtitleBitmap b;
    if (rect.w <= 0 || rect.h <= 0 || rect.w > kMaxBitmapSide || rect.h > kMaxBitmapSide ||
        !rect.data[0] || !rect.data[1] || rect.nb_colors <= 0 || rect.nb_colors > 256)
        return b;
    b.x = rect.x;
    b.y = rect.y;
    b.width = rect.w;
    b.height = rect.h;
    auto pixels = std::make_shared<std::vector<uint32_t>>(size_t(rect.w) * size_t(rect.h));
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    // The palette is ARGB; premultiplied here, as the overlay blends.
    uint32_t colours[256] = {};
    // Half-transparent red 0x80FF0000 has a = 128, so r = 255 * 128 / 255 = 128 and the entry
    // becomes 0x80800000. Entries past nb_colors stay 0, fully transparent, and the table has 256
    // of them so that any 8-bit index stays inside it.
    for (int i = 0; i < rect.nb_colors; ++i) {
        const uint32_t c = palette[i];
        const uint32_t a = c >> 24;
        const uint32_t r = ((c >> 16) & 0xff) * a / 255;
        const uint32_t g = ((c >> 8) & 0xff) * a / 255;
        const uint32_t bl = (c & 0xff) * a / 255;
        colours[i] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
    for (int y = 0; y < rect.h; ++y) {
        // Rows are linesize[0] bytes apart, which may be more than the width; the output is packed
        // without gaps.
        const uint8_t* row = rect.data[0] + ptrdiff_t(y) * rect.linesize[0];
        for (int x = 0; x < rect.w; ++x) (*pixels)[size_t(y) * rect.w + x] = colours[row[x]];
    }
    b.pixels = std::move(pixels);
    return b;
}
}  // namespace

// The object owns the context as soon as it is allocated, so each early return frees it through
// the destructor.
std::unique_ptr<SubtitleDecode> SubtitleDecode::open(const AVCodecParameters* parameters,
                                                     int timebaseNum, int timebaseDen,
                                                     ErrorPtr& error) {
    const AVCodec* codec = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
    if (!codec || codec->type != AVMEDIA_TYPE_SUBTITLE) {
        error = makeError(OrvPlayerErrorCode::subtitleFormatUnSupport);
        return nullptr;
    }
    std::unique_ptr<SubtitleDecode> d(new SubtitleDecode);
    d->context_ = avcodec_alloc_context3(codec);
    if (!d->context_) {
        error = makeError(OrvPlayerErrorCode::codecContextCreate);
        return nullptr;
    }
    int result = avcodec_parameters_to_context(d->context_, parameters);
    if (result < 0) {
        error = makeError(OrvPlayerErrorCode::codecContextSetParam, result);
        return nullptr;
    }
    // An unusable time base leaves the default of 1/1000, so timestamps are then read as
    // milliseconds.
    if (timebaseNum > 0 && timebaseDen > 0) {
        d->timebaseNum_ = timebaseNum;
        d->timebaseDen_ = timebaseDen;
    }
    // Must be set before the open call, since a decoder may use it while initialising.
    d->context_->pkt_timebase = {d->timebaseNum_, d->timebaseDen_};
    result = avcodec_open2(d->context_, codec, nullptr);
    if (result < 0) {
        error = makeError(OrvPlayerErrorCode::codesContextOpen, result);
        return nullptr;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    d->isBitmap_ = descriptor && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB) != 0;
    // Read only after the open call, because text decoders write their header while opening.
    if (d->context_->subtitle_header && d->context_->subtitle_header_size > 0)
        d->header_.assign(reinterpret_cast<const char*>(d->context_->subtitle_header),
                          size_t(d->context_->subtitle_header_size));
    else
        d->header_ = kDefaultHeader;
    return d;
}

SubtitleDecode::~SubtitleDecode() { avcodec_free_context(&context_); }

int SubtitleDecode::frameWidth() const { return context_ ? context_->width : 0; }
int SubtitleDecode::frameHeight() const { return context_ ? context_->height : 0; }

bool SubtitleDecode::decode(const AVPacket& packet, std::vector<SubtitleEvent>& out) {
    AVSubtitle sub{};
    int got = 0;
    // The decoder takes a non-const packet but does not change it.
    const int result =
        avcodec_decode_subtitle2(context_, &sub, &got, const_cast<AVPacket*>(&packet));
    if (result < 0) return false;
    // No output is not a failure: the packet was accepted but completed no subtitle.
    if (!got) return true;
    const AVRational tb{timebaseNum_, timebaseDen_};
    int64_t startMs = 0;
    // The packet's time wins: pts 180000 at 1/90000 gives 2000 ms. The decoder's own pts is in
    // microseconds, hence the division by 1000. With neither, the start counts from 0.
    if (packet.pts != AV_NOPTS_VALUE)
        startMs = av_rescale_q(packet.pts, tb, AVRational{1, 1000});
    else if (sub.pts != AV_NOPTS_VALUE)
        startMs = sub.pts / 1000;
    startMs += sub.start_display_time;
    int64_t durationMs = 0;
    // Display times are milliseconds relative to the pts: 200 to 1700 lasts 1500. The largest
    // uint32_t value means no known end, and an end not after the start would wrap in unsigned
    // arithmetic, so both fall through to the packet's duration.
    if (sub.end_display_time > sub.start_display_time &&
        sub.end_display_time != std::numeric_limits<uint32_t>::max())
        durationMs = int64_t(sub.end_display_time) - sub.start_display_time;
    else if (packet.duration > 0)
        durationMs = av_rescale_q(packet.duration, tb, AVRational{1, 1000});
    else
        durationMs = kUnknownDurationMs;
    SubtitleEvent event;
    event.startMs = startMs;
    event.durationMs = durationMs;
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* rect = sub.rects[i];
        if (!rect) continue;
        if (rect->type == SUBTITLE_ASS && rect->ass) {
            SubtitleEvent text = event;
            text.line = rect->ass;
            out.push_back(std::move(text));
        } else if (rect->type == SUBTITLE_BITMAP) {
            auto b = bitmapOf(*rect);
            if (b.pixels) event.bitmaps.push_back(std::move(b));
        }
    }
    // A bitmap stream's packet without rectangles ends what was shown: an empty event.
    if (isBitmap_) out.push_back(std::move(event));
    // Frees the rectangles; the events hold their own copies of text and pixels by now.
    avsubtitle_free(&sub);
    return true;
}

void SubtitleDecode::flush() {
    if (context_) avcodec_flush_buffers(context_);
}

}  // namespace zv

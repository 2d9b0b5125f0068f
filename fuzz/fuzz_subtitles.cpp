// Subtitles from untrusted bytes: decoded by the media library's subtitle decoders and rendered
// with libass (text) or scaled as rectangles (bitmaps), as the viewer does.
// The first byte chooses the way in:
//   0..3: a subtitle file (SubRip, ASS, WebVTT, or whatever the probe makes of it) read whole,
//         encoding detection included;
//   4..:  a packet stream of one codec (by the byte, among the text and bitmap decoders), the
//         rest cut into packets at each 0xFF 0x00 pair.
// The events are then rendered at a few times into a small frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/decode/SubtitleDecode.h"
#include "engine/model/LogLevel.h"
#include "engine/source/SubtitleTrack.h"
#include "video/SubtitleRenderer.h"

namespace {

constexpr AVCodecID kCodecs[] = {AV_CODEC_ID_SUBRIP,       AV_CODEC_ID_ASS,
                                 AV_CODEC_ID_WEBVTT,       AV_CODEC_ID_MOV_TEXT,
                                 AV_CODEC_ID_TEXT,         AV_CODEC_ID_DVD_SUBTITLE,
                                 AV_CODEC_ID_DVB_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE};
const char* const kFileNames[] = {"fuzz.srt", "fuzz.ass", "fuzz.vtt", "fuzz.sub"};
// Times the events are rendered at (ms), and the frame.
constexpr int64_t kTimes[] = {0, 500, 1500, 4000, 60000};
constexpr int kWidth = 160;
constexpr int kHeight = 90;

zv::SubtitleRenderer& renderer() {
    // One renderer for the process: setting fontconfig up takes longer than a run.
    static zv::SubtitleRenderer* shared = new zv::SubtitleRenderer;
    return *shared;
}

void render(const std::string& header, std::vector<zv::SubtitleEvent> events, int frameWidth,
            int frameHeight) {
    zv::SubtitleFeed::Update update;
    update.restart = true;
    update.active = true;
    update.header = header;
    update.frameWidth = frameWidth;
    update.frameHeight = frameHeight;
    update.events = std::move(events);
    auto& r = renderer();
    r.apply(update);
    zv::SubtitleRenderer::Image image;
    for (int64_t t : kTimes) r.render(t, kWidth, kHeight, kWidth, kHeight, image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        zv::installFFmpegLogCallback();
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode < 4) {
        zv::ErrorPtr error;
        auto track = zv::SubtitleTrack::fromBytes(rest, kFileNames[mode], std::nullopt, error);
        if (track->isPlayable()) render(track->header(), track->events(), 0, 0);
        return 0;
    }
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_SUBTITLE;
    par->codec_id = kCodecs[mode % std::size(kCodecs)];
    par->width = 720;
    par->height = 576;
    zv::ErrorPtr error;
    auto decoder = zv::SubtitleDecode::open(par, 1, 1000, error);
    avcodec_parameters_free(&par);
    if (!decoder) return 0;
    std::vector<zv::SubtitleEvent> events;
    AVPacket* packet = av_packet_alloc();
    size_t start = 0;
    int64_t pts = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        const bool cut = i == rest.size() ||
                         (i + 1 < rest.size() && uint8_t(rest[i]) == 0xFF && rest[i + 1] == 0);
        if (!cut) continue;
        const size_t length = i - start;
        if (length > 0 && av_new_packet(packet, int(length)) == 0) {
            std::memcpy(packet->data, rest.data() + start, length);
            packet->pts = packet->dts = pts;
            packet->duration = 1000;
            decoder->decode(*packet, events);
            av_packet_unref(packet);
        }
        pts += 700;
        start = i + 2;
        ++i;
    }
    av_packet_free(&packet);
    const bool bitmap = decoder->isBitmap();
    render(bitmap ? std::string() : decoder->header(), std::move(events), bitmap ? 720 : 0,
           bitmap ? 576 : 0);
    return 0;
}

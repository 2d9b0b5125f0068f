#pragma once
// Shared by the converter tests: test media lookup and plain libavformat/libavcodec decoding, so
// the converters are tested on real decoder output without the engine's own decoders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace zv::test {

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

inline FramePtr allocFrame() { return FramePtr(av_frame_alloc()); }

// Empty when ZV_TEST_MEDIA is not set; callers skip then.
inline std::string testMedia(const std::string& name) {
    const char* dir = std::getenv("ZV_TEST_MEDIA");
    if (!dir || !*dir) return {};
    return std::string(dir) + "/" + name;
}

// Decodes every frame of the best stream of `type`, calling onFrame(frame, stream). False when
// the file cannot be opened or decoded at all.
inline bool decodeStream(const std::string& path, AVMediaType type,
                         const std::function<void(const AVFrame*, const AVStream*)>& onFrame) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> fmtOwner(
        fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(fmt, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(fmt, type, -1, -1, &codec, 0);
    if (index < 0 || !codec) return false;
    AVStream* stream = fmt->streams[index];
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctxOwner(
        ctx, [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!ctx || avcodec_parameters_to_context(ctx, stream->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    FramePtr frame = allocFrame();
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame.get()) == 0) {
            onFrame(frame.get(), stream);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index && avcodec_send_packet(ctx, pkt) == 0) drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_packet_free(&pkt);
    return true;
}

// The first picture of a file, as its decoder produced it.
inline FramePtr firstVideoFrame(const std::string& path) {
    FramePtr first;
    decodeStream(path, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* f, const AVStream*) {
        if (!first) {
            first = allocFrame();
            av_frame_ref(first.get(), f);
        }
    });
    return first;
}

}  // namespace zv::test

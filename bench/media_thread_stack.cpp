// Measures how much stack FFmpeg's demuxers, decoders and converters use on the thread that calls
// them, to choose kMediaThreadMinStackBytes. Each file is demuxed and fully decoded (with scaling
// to RGBA and resampling to planar float, as the engine's decode threads do) inside an operation
// whose stack was painted with a pattern first; the deepest overwritten byte is the high-water
// mark. Usage: media_thread_stack [--stack BYTES] FILE... (files default to the H.264/AAC/HEVC
// files in $ZV_TEST_MEDIA). With --stack, each file is decoded once on a thread with exactly that
// stack instead (a too-small stack crashes the program: that is the point of the floor).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/ThreadStack.h"

using namespace zv::platform;

namespace {

constexpr unsigned char kPaint = 0xA5;
// Left unpainted below the painting function's own frame (memset's frame and the red zone).
constexpr std::size_t kPaintMargin = 4096;

struct StackBounds {
    unsigned char* low = nullptr;
    std::size_t size = 0;
};

StackBounds currentStack() {
    StackBounds b;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    void* addr = nullptr;
    pthread_attr_getstack(&attr, &addr, &b.size);
    pthread_attr_destroy(&attr);
    b.low = static_cast<unsigned char*>(addr);
    return b;
}

__attribute__((noinline)) void paintStack(const StackBounds& b) {
    const std::size_t guard = 4096;  // glibc's guard page sits at the low end
    auto* top = static_cast<unsigned char*>(__builtin_frame_address(0)) - kPaintMargin;
    std::memset(b.low + guard, kPaint, static_cast<std::size_t>(top - (b.low + guard)));
}

std::size_t usedBytes(const StackBounds& b) {
    const std::size_t guard = 4096;
    unsigned char* p = b.low + guard;
    const unsigned char* end = b.low + b.size;
    while (p < end && *p == kPaint) ++p;
    return static_cast<std::size_t>(end - p);
}

// Demuxes and decodes every audio and video stream of `path`; returns frames decoded or -1.
long decodeFile(const std::string& path, int threadCount) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0) return -1;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return -1;
    }
    std::vector<AVCodecContext*> ctx(fmt->nb_streams, nullptr);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const auto* par = fmt->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) continue;
        ctx[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx[i], par);
        ctx[i]->thread_count = threadCount;
        if (avcodec_open2(ctx[i], codec, nullptr) < 0) avcodec_free_context(&ctx[i]);
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    std::vector<uint8_t> rgba;
    std::vector<float> pcm(2 * 8192);
    long frames = 0;
    auto drain = [&](AVCodecContext* c) {
        while (avcodec_receive_frame(c, frame) == 0) {
            ++frames;
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                sws = sws_getCachedContext(sws, frame->width, frame->height,
                                           static_cast<AVPixelFormat>(frame->format), frame->width,
                                           frame->height, AV_PIX_FMT_RGBA, SWS_BICUBIC, nullptr,
                                           nullptr, nullptr);
                rgba.resize(static_cast<std::size_t>(frame->width) * frame->height * 4);
                uint8_t* dst[1] = {rgba.data()};
                int stride[1] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
            } else {
                if (!swr) {
                    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLTP, 48000, &frame->ch_layout,
                                        static_cast<AVSampleFormat>(frame->format),
                                        frame->sample_rate, 0, nullptr);
                    swr_init(swr);
                }
                uint8_t* out[2] = {reinterpret_cast<uint8_t*>(pcm.data()),
                                   reinterpret_cast<uint8_t*>(pcm.data() + 8192)};
                swr_convert(swr, out, 8192, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        auto* c = ctx[static_cast<unsigned>(pkt->stream_index)];
        if (c && avcodec_send_packet(c, pkt) == 0) drain(c);
        av_packet_unref(pkt);
    }
    for (auto* c : ctx) {
        if (!c) continue;
        avcodec_send_packet(c, nullptr);
        drain(c);
    }
    for (auto*& c : ctx) avcodec_free_context(&c);
    sws_freeContext(sws);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t fixedStack = 0;
    if (argc > 2 && std::strcmp(argv[1], "--stack") == 0) {
        fixedStack = std::strtoull(argv[2], nullptr, 10);
        argv += 2;
        argc -= 2;
    }
    std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty()) {
        const char* dir = std::getenv("ZV_TEST_MEDIA");
        if (!dir) {
            std::fprintf(stderr, "usage: media_thread_stack FILE... (or set ZV_TEST_MEDIA)\n");
            return 2;
        }
        for (const char* f : {"av_h264_aac.mp4", "hevc.mp4", "bt2020_10bit.mkv", "odd_641x361_ffv1.mkv",
                              "audio_51.m4a", "music.mp3"}) {
            files.push_back(std::string(dir) + "/" + f);
        }
    }
    av_log_set_level(AV_LOG_QUIET);
    OperationQueue queue("stack-probe", 1);
    if (fixedStack > 0) {
        for (const auto& file : files) {
            long frames = 0;
            auto op = Operation::create([&] { frames = decodeFile(file, 1); });
            op->setStackSize(fixedStack);
            queue.addOperation(op);
            op->waitUntilFinished();
            std::printf("%s: %ld frames on a %zu-byte stack\n", file.c_str(), frames, fixedStack);
        }
        return 0;
    }
    constexpr std::size_t kProbeStack = 8u << 20;  // roomy: the probe must not overflow itself
    std::size_t worst = 0;
    std::printf("%-40s %8s %8s %12s\n", "file", "threads", "frames", "stack bytes");
    for (const auto& file : files) {
        for (int threads : {1, 0}) {  // 1: everything on our thread; 0: FFmpeg's own choice
            long frames = 0;
            std::size_t used = 0;
            auto op = Operation::create([&] {
                const auto bounds = currentStack();
                paintStack(bounds);
                frames = decodeFile(file, threads);
                used = usedBytes(bounds);
            });
            op->setStackSize(kProbeStack);
            queue.addOperation(op);
            op->waitUntilFinished();
            const auto slash = file.find_last_of('/');
            std::printf("%-40s %8d %8ld %12zu\n", file.substr(slash + 1).c_str(), threads, frames,
                        used);
            if (frames >= 0 && used > worst) worst = used;
        }
    }
    std::printf("deepest: %zu bytes (%.0f KiB); kMediaThreadMinStackBytes = %zu (%.0f KiB)\n",
                worst, static_cast<double>(worst) / 1024, kMediaThreadMinStackBytes,
                static_cast<double>(kMediaThreadMinStackBytes) / 1024);
    return 0;
}

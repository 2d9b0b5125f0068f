#pragma once
// Shared by the decoder and pipeline tests: media lookup, a tiny demuxer that hands out packets
// with their stream description, an independent frame count, and a watchdog that turns a hang
// into a failure with a message.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/decode/AssetTrack.h"
#include "engine/model/OrvOptions.h"
#include "engine/model/Packet.h"
#include "support/Watchdog.h"

namespace zv::test {

inline std::string mediaPath(const std::string& name) {
    const char* dir = std::getenv("ZV_TEST_MEDIA");
    return dir ? std::string(dir) + "/" + name : std::string();
}

#define ZV_REQUIRE_MEDIA(path)                                                    \
    do {                                                                          \
        if ((path).empty() || !std::ifstream(path).good())                        \
            GTEST_SKIP() << "test media missing (set ZV_TEST_MEDIA): " << (path); \
    } while (0)

// Polls `condition` until it holds; false after `limit`.
template <class F>
bool waitFor(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class TestDemuxer {
  public:
    explicit TestDemuxer(const std::string& path) {
        if (avformat_open_input(&context_, path.c_str(), nullptr, nullptr) != 0) return;
        if (avformat_find_stream_info(context_, nullptr) < 0) return;
        for (unsigned i = 0; i < context_->nb_streams; ++i)
            tracks_.push_back(AssetTrack::make(context_->streams[i]));
    }
    ~TestDemuxer() { avformat_close_input(&context_); }
    TestDemuxer(const TestDemuxer&) = delete;
    TestDemuxer& operator=(const TestDemuxer&) = delete;

    bool isOpen() const { return context_ && !tracks_.empty(); }
    AVFormatContext* context() const { return context_; }
    std::shared_ptr<AssetTrack> track(AVMediaType type) const {
        for (auto& t : tracks_)
            if (t && t->stream()->codecpar->codec_type == type) return t;
        return nullptr;
    }
    void rewind() { av_seek_frame(context_, -1, 0, AVSEEK_FLAG_BACKWARD); }

    // The next packet of `track`'s stream, with its description, or null at the end.
    std::shared_ptr<Packet> next(const std::shared_ptr<TrackProtocol>& track) {
        for (;;) {
            auto packet = std::make_shared<Packet>();
            if (av_read_frame(context_, packet->corePacket()) < 0) return nullptr;
            if (packet->corePacket()->stream_index != track->stream()->index) continue;
            packet->fill();
            packet->setAssetTrack(track);
            return packet;
        }
    }
    std::vector<std::shared_ptr<Packet>> all(const std::shared_ptr<TrackProtocol>& track) {
        std::vector<std::shared_ptr<Packet>> out;
        while (auto p = next(track)) out.push_back(std::move(p));
        return out;
    }

  private:
    AVFormatContext* context_ = nullptr;
    std::vector<std::shared_ptr<AssetTrack>> tracks_;
};

// Frames plain libavcodec makes of a stream, drained properly: the truth the pipelines must match.
inline int referenceFrameCount(const std::string& path, AVMediaType type, int threads = 1) {
    TestDemuxer demuxer(path);
    auto track = demuxer.track(type);
    if (!track) return -1;
    const AVCodecParameters* par = track->stream()->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, par);
#if defined(__SANITIZE_THREAD__)
    threads = 1;  // see kDecoderThreadsVisible
#endif
    ctx->thread_count = threads;
    avcodec_open2(ctx, codec, nullptr);
    AVFrame* frame = av_frame_alloc();
    int count = 0;
    auto receive = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++count;
            av_frame_unref(frame);
        }
    };
    while (auto packet = demuxer.next(track)) {
        avcodec_send_packet(ctx, packet->corePacket());
        receive();
    }
    avcodec_send_packet(ctx, nullptr);
    receive();
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return count;
}

// FFmpeg is not built with ThreadSanitizer: its frame threads hand pictures over through atomics
// TSan cannot see, so every frame-threaded decode would be reported as a race. Under TSan the
// decoders run single-threaded (B-frame reordering still holds pictures back for the drain).
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kDecoderThreadsVisible = false;
#else
inline constexpr bool kDecoderThreadsVisible = true;
#endif

inline std::shared_ptr<OrvOptions> optionsWithThreads(int threads) {
    auto options = std::make_shared<OrvOptions>();
    options->decoderOptions["threads"] = kDecoderThreadsVisible ? threads : 1;
    return options;
}

}  // namespace zv::test

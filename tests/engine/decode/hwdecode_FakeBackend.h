/*
 * Serves the engine's decoding calls with an FFmpeg context per session. createSession logs the
 * request, then refuses it or builds a session that keeps a reference to the backend, so the
 * backend must outlive its sessions. In decodeFrame a sample is logged, counted and possibly
 * failed; otherwise it goes to libavcodec, receive pairs the resulting pictures with the info of
 * their samples, held_ delays them and hand passes them to the handler. finishDelayedFrames
 * empties both delays at the end of the input. Logs and counters live in the backend, so they run
 * on across rebuilt sessions.
 */
#pragma once
// A session backend for the hardware-decoder tests. Its sessions really decode, with libavcodec in
// software, exactly the configuration record and samples the engine hands them, so a wrong NAL
// rewrite or a wrong record shows up as missing pictures. Knobs make them fail on a key or a
// non-key sample, hold pictures back, or run the output handler on a thread of their own.
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/image/ImageBuffer.h"
#include "platform/videodecode/VideoDecoderBackend.h"

namespace zv::test {

// The counters behind the index knobs start at 0, so -1 leaves a knob off. The backend reads its
// copy anew on each call, which lets a test change a knob while a session is open.
struct FakeBehaviour {
    bool supportsHEVC = true;
    int refuseSessionsFrom = -1;  // sessions with this creation index and later are refused
    int failOnKeySample = -1;     // 0-based index among key samples, counted over the backend
    int failOnNonKeySample = -1;  // 0-based index among non-key samples
    size_t holdBack = 0;          // pictures kept back until more arrive or the input ends
    bool asynchronous = false;    // handler runs on another thread when the decode flag asks
};

class FakeBackend;

class FakeSession final : public platform::VideoDecompressionSession {
  public:
    FakeSession(FakeBackend& backend, const platform::VideoFormatDescription& format);
    // The threads have to be joined first: destroying a std::thread that is still joinable ends
    // the program.
    ~FakeSession() override {
        waitForAsynchronousFrames();
        invalidate();
    }
    bool isOpen() const { return context_ != nullptr; }

    platform::DecodeStatus decodeFrame(const uint8_t* data, size_t size,
                                       const platform::DecodeSampleInfo& info, uint32_t flags,
                                       const platform::DecodeOutputHandler& handler) override;
    // Gives out what libavcodec and held_ still keep. Pictures in held_ came out earlier, so they
    // go ahead of those just received.
    platform::DecodeStatus finishDelayedFrames(
        const platform::DecodeOutputHandler& handler) override {
        if (!context_) return platform::kDecodeInvalidSessionErr;
        // A null packet tells libavcodec that the input has ended, so it releases the pictures it
        // kept for reordering.
        avcodec_send_packet(context_, nullptr);
        receive();
        // A drained context accepts no more packets until it is flushed; without this the session
        // could not be used for another pass.
        avcodec_flush_buffers(context_);
        held_.insert(held_.end(), ready_.begin(), ready_.end());
        ready_.clear();
        std::vector<Picture> all(held_.begin(), held_.end());
        held_.clear();
        // Flags of 0 make the handler run on the calling thread, even with the asynchronous knob
        // set.
        hand(all, handler, 0);
        return platform::kDecodeNoErr;
    }
    void waitForAsynchronousFrames() override {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }
    // The free functions also null the pointers, so the destructor may call this again after an
    // explicit call. From then on decodeFrame and finishDelayedFrames answer
    // kDecodeInvalidSessionErr.
    void invalidate() override {
        avcodec_free_context(&context_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

  private:
    using Picture = std::tuple<platform::DecodeStatus, std::shared_ptr<platform::ImageBuffer>,
                               platform::DecodeSampleInfo>;
    void receive() {
        while (avcodec_receive_frame(context_, frame_) == 0) {
            platform::DecodeSampleInfo info;
            // The pts here is the sequence number set by decodeFrame, not a stream timestamp. If
            // packets 1, 2, 3 come out as pictures 1, 3, 2, each still finds its own sample info.
            if (auto it = samples_.find(frame_->pts); it != samples_.end()) {
                info = it->second;
                samples_.erase(it);
            }
            // Rows are copied singly because the two buffers can have different strides.
            auto image = platform::ImageBuffer::make(
                platform::kPixelFormat420YpCbCr8BiPlanarVideoRange, frame_->width, frame_->height);
            // The luma plane is enough for the tests to tell pictures apart.
            for (int y = 0; image && y < frame_->height; ++y)
                std::memcpy(image->plane(0).data + y * image->plane(0).bytesPerRow,
                            frame_->data[0] + y * frame_->linesize[0], size_t(frame_->width));
            ready_.emplace_back(platform::kDecodeNoErr, std::move(image), info);
            av_frame_unref(frame_);
        }
    }
    void hand(std::vector<Picture> pictures, const platform::DecodeOutputHandler& handler,
              uint32_t flags);

    FakeBackend& backend_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = av_frame_alloc();
    AVPacket* packet_ = av_packet_alloc();
    int64_t sequence_ = 0;
    std::map<int64_t, platform::DecodeSampleInfo> samples_;
    std::vector<Picture> ready_;
    std::deque<Picture> held_;
    std::vector<std::thread> threads_;
};

class FakeBackend final : public platform::VideoDecoderBackend {
  public:
    explicit FakeBackend(FakeBehaviour behaviour = {}) : behaviour(behaviour) {}

    bool isHardwareDecodeSupported(uint32_t codecType) override {
        return codecType == platform::kVideoCodecTypeH264 ||
               (codecType == platform::kVideoCodecTypeHEVC && behaviour.supportsHEVC);
    }
    platform::VideoDecompressionSessionResult createSession(
        const platform::VideoFormatDescription& format,
        const platform::DestinationImageAttributes& attributes) override {
        platform::VideoDecompressionSessionResult out;
        // Refused calls use up an index too: with refuseSessionsFrom at 1, call 0 may succeed
        // while call 1 and later ones are refused until the knob changes.
        const int index = createCalls++;
        {
            std::lock_guard lock(mutex);
            formats.push_back(format);
            lastAttributes = attributes;
        }
        if (behaviour.refuseSessionsFrom >= 0 && index >= behaviour.refuseSessionsFrom) {
            out.status = platform::kDecodeCouldNotFindDecoderErr;
            out.reason = "fake refuses";
            return out;
        }
        auto session = std::make_unique<FakeSession>(*this, format);
        if (!session->isOpen()) {
            out.status = platform::kDecodeUnsupportedDataFormatErr;
            out.reason = "fake could not open";
            return out;
        }
        ++sessionsMade;
        out.session = std::move(session);
        return out;
    }

    std::vector<platform::VideoFormatDescription> formatsSeen() {
        std::lock_guard lock(mutex);
        return formats;
    }
    std::vector<std::vector<uint8_t>> samplesSeen() {
        std::lock_guard lock(mutex);
        return samples;
    }

    FakeBehaviour behaviour;
    // createCalls includes refused and failed attempts, sessionsMade just the sessions handed to
    // the engine; the difference shows whether a rebuild was tried or succeeded.
    std::atomic<int> createCalls{0};
    std::atomic<int> sessionsMade{0};
    std::atomic<int> keySamples{0};
    std::atomic<int> nonKeySamples{0};
    std::atomic<int> failures{0};
    std::mutex mutex;  // guards formats, samples, lastAttributes
    std::vector<platform::VideoFormatDescription> formats;
    std::vector<std::vector<uint8_t>> samples;
    platform::DestinationImageAttributes lastAttributes;
};

inline FakeSession::FakeSession(FakeBackend& backend,
                                const platform::VideoFormatDescription& format)
    : backend_(backend) {
    const AVCodec* codec = avcodec_find_decoder(
        format.codecType == platform::kVideoCodecTypeHEVC ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    context_ = avcodec_alloc_context3(codec);
    const auto& record = format.configurationRecord;
    // libavcodec needs zeroed padding after the extradata because its readers may run past the
    // end. The context owns this buffer and frees it, so it must come from FFmpeg's allocator.
    context_->extradata =
        static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(context_->extradata, record.data(), record.size());
    context_->extradata_size = int(record.size());
    context_->width = format.width;
    context_->height = format.height;
    context_->thread_count = 1;  // FFmpeg is not TSan-instrumented; one thread is enough here
    if (avcodec_open2(context_, codec, nullptr) < 0) avcodec_free_context(&context_);
}

inline platform::DecodeStatus FakeSession::decodeFrame(
    const uint8_t* data, size_t size, const platform::DecodeSampleInfo& info, uint32_t flags,
    const platform::DecodeOutputHandler& handler) {
    if (!context_) return platform::kDecodeInvalidSessionErr;
    {
        std::lock_guard lock(backend_.mutex);
        // Logged ahead of the failure checks, so samplesSeen also holds the samples that are made
        // to fail.
        backend_.samples.emplace_back(data, data + size);
    }
    const bool key = info.flags & platform::kSampleFlagKey;
    // Key and non-key samples are numbered separately: in the order key, non-key, non-key, key,
    // the last sample has key index 1.
    const int index = key ? backend_.keySamples++ : backend_.nonKeySamples++;
    const auto& b = backend_.behaviour;
    if (key && index == b.failOnKeySample) {
        ++backend_.failures;
        // Reported through the handler, the way a picture's own error comes back.
        hand({Picture{platform::kDecodeMalfunctionErr, nullptr, info}}, handler, flags);
        return platform::kDecodeNoErr;
    }
    if (!key && index == b.failOnNonKeySample) {
        ++backend_.failures;
        return platform::kDecodeBadDataErr;  // reported by the call itself
    }
    // Drops the previous sample's buffer before a new one is allocated. The data is copied because
    // it belongs to the caller.
    av_packet_unref(packet_);
    av_new_packet(packet_, int(size));
    std::memcpy(packet_->data, data, size);
    packet_->pts = ++sequence_;
    packet_->flags = key ? AV_PKT_FLAG_KEY : 0;
    samples_[sequence_] = info;
    if (avcodec_send_packet(context_, packet_) < 0) return platform::kDecodeBadDataErr;
    receive();
    for (auto& p : ready_) held_.push_back(std::move(p));
    // The entries were moved from; left here, they would be handed out again as empty pictures.
    ready_.clear();
    std::vector<Picture> out;
    // With holdBack at 5 the sixth picture releases the first; at 0 everything received in this
    // call goes out at once.
    while (held_.size() > b.holdBack) {
        out.push_back(std::move(held_.front()));
        held_.pop_front();
    }
    hand(std::move(out), handler, flags);
    return platform::kDecodeNoErr;
}

// Passes the pictures on in order, inline or on a new thread. The thread gets its own copy of the
// handler, since the caller's reference may be gone by the time it runs. waitForAsynchronousFrames
// joins it.
inline void FakeSession::hand(std::vector<Picture> pictures,
                              const platform::DecodeOutputHandler& handler, uint32_t flags) {
    if (pictures.empty()) return;
    if (backend_.behaviour.asynchronous &&
        (flags & platform::kDecodeFlagEnableAsynchronousDecompression)) {
        threads_.emplace_back([pictures = std::move(pictures), handler] {
            for (auto& [status, image, info] : pictures) handler(status, image, info);
        });
        return;
    }
    for (auto& [status, image, info] : pictures) handler(status, image, info);
}

}  // namespace zv::test

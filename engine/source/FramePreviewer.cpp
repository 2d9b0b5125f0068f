#include "engine/source/FramePreviewer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/model/LogLevel.h"
#include "engine/source/LocalFileInput.h"
#include "platform/dispatch/ThreadName.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace zv {

namespace {
// The lowest CPU priority a thread can take without privileges.
constexpr int kLowestNice = 19;
// The kernel's I/O classes (linux/ioprio.h, which Debian's headers do not install): the idle
// class reads only while no one else does.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;
// A picture this close after the requested time is taken as at it (timestamps in milliseconds
// and rounding between time bases).
constexpr double kSameTimeSeconds = 0.001;
// Seeks back past a key frame that shows after the requested time (see decodeAt): one more is
// enough for any stream; a second covers a demuxer that lands a little late again.
constexpr int kMaxSeekAttempts = 3;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void lowerThisThreadsPriority() {
    const auto tid = pid_t(syscall(SYS_gettid));
    // Per thread on Linux: the nice value and the I/O class of this thread alone.
    setpriority(PRIO_PROCESS, id_t(tid), kLowestNice);
    syscall(SYS_ioprio_set, kIoprioWhoProcess, tid, kIoprioClassIdle << kIoprioClassShift);
}

// Clockwise degrees the picture is turned when shown, as the player turns it: 0, 90, 180, 270.
int quarterTurnsOf(AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    const double counterClockwise =
        av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(counterClockwise)) return 0;
    const int quarters = int(std::lround(-counterClockwise / 90.0));
    return ((quarters % 4) + 4) % 4;
}

bool isWholePicture(const AVFrame* frame) {
    return frame->decode_error_flags == 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT);
}

int64_t timestampOf(const AVPacket* packet) {
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}
}  // namespace

struct FramePreviewer::Media {
    AVFormatContext* format = nullptr;
    std::unique_ptr<LocalFileInput> input;
    AVCodecContext* decoder = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVStream* stream = nullptr;
    int quarterTurns = 0;

    ~Media() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        // Our I/O context is the caller's own: the demuxer leaves it to the input, freed after.
        if (format) avformat_close_input(&format);
        input.reset();
    }

    double seconds(int64_t timestamp) const {
        return double(timestamp) * av_q2d(stream->time_base);
    }

    // Opens the file and its video stream's decoder; false when it has no picture to show.
    bool open(const std::string& url, std::atomic<bool>& stopping) {
        const std::string path = LocalFileInput::pathFromURL(url);
        if (path.empty()) return false;
        format = avformat_alloc_context();
        if (!format) return false;
        format->interrupt_callback.callback = [](void* flag) {
            return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
        };
        format->interrupt_callback.opaque = &stopping;
        int result = 0;
        input = LocalFileInput::open(
            path, [&stopping] { return stopping.load(); }, result);
        if (!input) return false;
        input->attach(format);
        const AVInputFormat* probed = nullptr;
        if (av_probe_input_buffer2(input->ioContext(), &probed, path.c_str(), format, 0,
                                   format->format_probesize) < 0)
            return false;
        if (probed && LocalFileInput::isListFormat(probed->name)) return false;
        // On failure this frees the context and clears `format`.
        if (avformat_open_input(&format, path.c_str(), probed, nullptr) != 0) return false;
        if (avformat_find_stream_info(format, nullptr) < 0) return false;
        // The film's picture: a video stream that is not a cover (music carries its cover as a
        // one-picture video stream). The others are not read at all.
        int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0 && (format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            index = -1;
        for (unsigned i = 0; index < 0 && i < format->nb_streams; ++i) {
            const AVStream* s = format->streams[i];
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
                index = int(i);
        }
        if (index < 0) return false;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        stream = format->streams[index];
        quarterTurns = quarterTurnsOf(stream);

        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return false;
        decoder = avcodec_alloc_context3(codec);
        if (!decoder || avcodec_parameters_to_context(decoder, stream->codecpar) < 0) return false;
        decoder->pkt_timebase = stream->time_base;
        // Light: one thread, no deblocking (invisible at thumbnail size), pictures nothing refers
        // to skipped (a key frame is never one), and nothing shown that did not decode whole.
        decoder->thread_count = 1;
        decoder->skip_loop_filter = AVDISCARD_ALL;
        decoder->skip_frame = AVDISCARD_NONREF;
        decoder->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
        if (avcodec_open2(decoder, codec, nullptr) < 0) return false;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame;
    }

    // The decoded frame scaled to the preview's width and turned the way the film is shown.
    std::shared_ptr<const PreviewPicture> scale() {
        const int w = frame->width, h = frame->height;
        if (w <= 0 || h <= 0) return nullptr;
        double shownW = w, shownH = h;
        const AVRational sar = frame->sample_aspect_ratio.num > 0
                                   ? frame->sample_aspect_ratio
                                   : stream->codecpar->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0) shownW = shownW * sar.num / sar.den;
        const bool sideways = quarterTurns % 2 == 1;
        // The picture as shown fits a kPictureSide square, its longer side across it.
        const double aspect = sideways ? shownH / shownW : shownW / shownH;  // width : height
        const int outW =
            aspect >= 1 ? kPictureSide : std::max(1, int(std::lround(kPictureSide * aspect)));
        const int outH =
            aspect >= 1 ? std::max(1, int(std::lround(kPictureSide / aspect))) : kPictureSide;
        // The stored picture's size once scaled: a quarter turn swaps them.
        const int scaledW = sideways ? outH : outW;
        const int scaledH = sideways ? outW : outH;
        scaler = sws_getCachedContext(scaler, w, h, AVPixelFormat(frame->format), scaledW, scaledH,
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return nullptr;
        // The film's own matrix and range; untagged HD is BT.709, smaller BT.601, as shown.
        int colorspace = frame->colorspace;
        if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RGB)
            colorspace = h >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
        const int* coefficients = sws_getCoefficients(colorspace);
        int* inv = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler, &inv, &srcRange, &table, &dstRange, &brightness,
                                     &contrast, &saturation) >= 0)
            sws_setColorspaceDetails(scaler, coefficients, frame->color_range == AVCOL_RANGE_JPEG,
                                     coefficients, 1, brightness, contrast, saturation);
        std::vector<uint8_t> scaled(size_t(scaledW) * size_t(scaledH) * 4);
        uint8_t* dst[4] = {scaled.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {scaledW * 4, 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, h, dst, dstStride) != scaledH)
            return nullptr;
        auto picture = std::make_shared<PreviewPicture>();
        picture->width = outW;
        picture->height = outH;
        picture->seconds =
            seconds(frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp
                                                                   : frame->pts);
        if (quarterTurns == 0) {
            picture->pixels = std::move(scaled);
        } else {
            picture->pixels.resize(scaled.size());
            const auto* from = reinterpret_cast<const uint32_t*>(scaled.data());
            auto* to = reinterpret_cast<uint32_t*>(picture->pixels.data());
            for (int y = 0; y < scaledH; ++y)
                for (int x = 0; x < scaledW; ++x) {
                    int tx = x, ty = y;
                    if (quarterTurns == 1) {  // clockwise
                        tx = scaledH - 1 - y;
                        ty = x;
                    } else if (quarterTurns == 2) {
                        tx = scaledW - 1 - x;
                        ty = scaledH - 1 - y;
                    } else {
                        tx = y;
                        ty = scaledW - 1 - x;
                    }
                    if (tx < outW && ty < outH) to[ty * outW + tx] = from[y * scaledW + x];
                }
        }
        return picture;
    }
};

struct FramePreviewer::Worker {
    // A run of requested times known to give one answer: every time in [from, to] has the same
    // key frame at or before it.
    struct CacheEntry {
        double from = 0;
        double to = 0;
        std::shared_ptr<const PreviewPicture> picture;
        uint64_t lastUse = 0;
    };

    Worker(std::string u, Delivery d) : url(std::move(u)), delivery(std::move(d)) {}
    void run();
    // Decodes the answer for `seconds`; `from` is lowered to the earliest time known to have it.
    std::shared_ptr<const PreviewPicture> decodeAt(Media& media, double seconds, double& from);
    void remember_Locked(double from, double to, std::shared_ptr<const PreviewPicture> picture);
    const CacheEntry* find_Locked(double seconds);

    const std::string url;
    const Delivery delivery;

    std::mutex mutex;
    std::condition_variable wake;       // the preview thread waits on it for a request
    std::optional<double> pending;      // written: callers, preview thread; under mutex
    std::atomic<bool> stopping{false};  // written: destructor, under mutex; read: all
    Status status = Status::opening;    // written: preview thread; under mutex
    std::vector<CacheEntry> cache;      // written: preview thread; read: callers; under mutex
    uint64_t useCounter = 0;            // cache recency; under mutex
    std::atomic<uint64_t> decodes{0};   // written: preview thread; read: any
    // Held by the preview thread around a delivery, and by the destructor once stopping is
    // set: after that no delivery runs or starts.
    std::mutex deliveryMutex;
};

FramePreviewer::FramePreviewer(std::string url, Delivery delivery)
    : worker_(std::make_shared<Worker>(std::move(url), std::move(delivery))) {
    installFFmpegLogCallback();
    // The thread holds the worker: it may outlive this object by the end of a decode.
    std::thread([worker = worker_] { worker->run(); }).detach();
}

FramePreviewer::~FramePreviewer() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping.store(true);
    }
    worker_->wake.notify_all();
    // A delivery under way returns first; none starts after this.
    std::lock_guard delivering(worker_->deliveryMutex);
}

void FramePreviewer::request(double seconds) {
    if (!std::isfinite(seconds)) return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->pending = std::max(0.0, seconds);
    }
    worker_->wake.notify_all();
}

std::optional<PreviewResult> FramePreviewer::cached(double seconds) const {
    std::lock_guard lock(worker_->mutex);
    if (worker_->status == Status::noPictures) return PreviewResult{seconds, nullptr};
    const Worker::CacheEntry* entry = worker_->find_Locked(seconds);
    if (!entry) return std::nullopt;
    return PreviewResult{seconds, entry->picture};
}

FramePreviewer::Status FramePreviewer::status() const {
    std::lock_guard lock(worker_->mutex);
    return worker_->status;
}

uint64_t FramePreviewer::decodes() const { return worker_->decodes.load(); }

const FramePreviewer::Worker::CacheEntry* FramePreviewer::Worker::find_Locked(double seconds) {
    for (auto& e : cache)
        if (e.from <= seconds && seconds <= e.to) {
            e.lastUse = ++useCounter;
            return &e;
        }
    return nullptr;
}

void FramePreviewer::Worker::remember_Locked(double from, double to,
                                             std::shared_ptr<const PreviewPicture> picture) {
    // The same key frame found again from a later time: its run grows.
    for (auto& e : cache) {
        const bool same = e.picture && picture ? e.picture->seconds == picture->seconds
                                               : e.picture == picture && e.from == from;
        if (same) {
            e.from = std::min(e.from, from);
            e.to = std::max(e.to, to);
            e.lastUse = ++useCounter;
            return;
        }
    }
    if (cache.size() >= kCacheEntries) {
        auto oldest = std::min_element(cache.begin(), cache.end(),
                                       [](auto& a, auto& b) { return a.lastUse < b.lastUse; });
        cache.erase(oldest);
    }
    cache.push_back({from, to, std::move(picture), ++useCounter});
}

void FramePreviewer::Worker::run() {
    platform::setCurrentThreadName(kThreadName);
    lowerThisThreadsPriority();
    Media media;
    const bool opened = media.open(url, stopping);
    {
        std::lock_guard lock(mutex);
        status = opened ? Status::ready : Status::noPictures;
    }
    for (;;) {
        double seconds = 0;
        std::optional<PreviewResult> known;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping.load() || pending.has_value(); });
            if (stopping.load()) return;
            seconds = *std::exchange(pending, std::nullopt);
            if (!opened) {
                known = PreviewResult{seconds, nullptr};
            } else if (const CacheEntry* entry = find_Locked(seconds)) {
                known = PreviewResult{seconds, entry->picture};
            }
        }
        if (!known) {
            double from = seconds;
            auto picture = decodeAt(media, seconds, from);
            if (stopping.load()) return;
            ++decodes;
            std::lock_guard lock(mutex);
            remember_Locked(std::min(from, seconds), seconds, picture);
            known = PreviewResult{seconds, std::move(picture)};
        }
        std::lock_guard delivering(deliveryMutex);
        if (stopping.load()) return;
        if (delivery) delivery(*known);
    }
}

std::shared_ptr<const PreviewPicture> FramePreviewer::Worker::decodeAt(Media& media, double seconds,
                                                                       double& from) {
    const double started = threadCpuSeconds();
    const double timeBase = av_q2d(media.stream->time_base);
    constexpr double kLatest = 9.0e18;
    int64_t target = int64_t(std::clamp(seconds / timeBase, -kLatest, kLatest));
    for (int attempt = 0; attempt < kMaxSeekAttempts; ++attempt) {
        // Backward: the demuxer lands on the key frame at or before the target. A demuxer that
        // cannot seek there is read from the start.
        if (av_seek_frame(media.format, media.stream->index, target, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(media.format, media.stream->index, std::numeric_limits<int64_t>::min(),
                          AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return nullptr;
        avcodec_flush_buffers(media.decoder);
        bool landed = false;
        bool seekAgain = false;
        bool draining = false;
        while (!seekAgain) {
            if (stopping.load()) return nullptr;
            if (threadCpuSeconds() - started > kDecodeBudgetSeconds) return nullptr;
            if (!draining) {
                const int read = av_read_frame(media.format, media.packet);
                if (read < 0) {
                    // The end: what the decoder still holds comes out, then there is nothing.
                    draining = true;
                    avcodec_send_packet(media.decoder, nullptr);
                } else if (media.packet->stream_index != media.stream->index) {
                    av_packet_unref(media.packet);
                    continue;
                } else {
                    const int64_t at = timestampOf(media.packet);
                    if (!landed && at != AV_NOPTS_VALUE) {
                        landed = true;
                        const double landing = media.seconds(at);
                        // Seeks go by decode times: a key frame whose decode time is at or
                        // before the target can show after it (pictures reordered). The one
                        // before it is the one at or before the time asked for.
                        const int64_t decodeAt =
                            media.packet->dts != AV_NOPTS_VALUE ? media.packet->dts : at;
                        if (landing > seconds + kSameTimeSeconds &&
                            (media.packet->flags & AV_PKT_FLAG_KEY) && decodeAt < target + 1 &&
                            attempt + 1 < kMaxSeekAttempts) {
                            target = std::min(decodeAt, at) - 1;
                            av_packet_unref(media.packet);
                            seekAgain = true;
                            continue;
                        }
                        from = std::min(from, landing);
                    }
                    const int sent = avcodec_send_packet(media.decoder, media.packet);
                    av_packet_unref(media.packet);
                    if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // broken: read on
                }
            }
            for (;;) {
                const int received = avcodec_receive_frame(media.decoder, media.frame);
                if (received == AVERROR_EOF) return nullptr;
                if (received < 0) break;
                if (isWholePicture(media.frame)) {
                    auto picture = media.scale();
                    av_frame_unref(media.frame);
                    if (picture) return picture;
                } else {
                    av_frame_unref(media.frame);
                }
            }
        }
    }
    return nullptr;
}

}  // namespace zv

// Animated PNG frames through FFmpeg: its APNG demuxer cuts the file into one packet per frame
// control chunk, its decoder blends each onto the canvas. The frame delays and the number of
// plays are read from the chunks here, as the file states them (the demuxer replaces a delay of
// 0 with its own default rate, which would hide it from the browsers' clamp).
#include <QColorSpace>
#include <cstring>
#include <vector>

#include "app/AnimationFrames.h"
#include "engine/model/LogLevel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace zv {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int kSignatureBytes = 8;
// The input is handed to the demuxer in pieces of this size.
constexpr int kInputBufferBytes = 64 * 1024;

std::uint32_t bigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) |
           std::uint32_t(u[3]);
}

std::uint16_t bigEndian16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t((u[0] << 8) | u[1]);
}

// What the chunks say about the animation.
struct ApngChunks {
    bool animationBeforeImage = false;  // acTL found before the first IDAT
    std::uint32_t frameCount = 0;       // acTL's number of frames
    std::uint32_t plays = 0;            // acTL's number of plays, 0 for ever
    std::vector<int> delaysMs;          // one per fcTL, in file order
};

// Walks the chunks of a PNG; stops at the end of the bytes or at a chunk that runs past them.
ApngChunks readChunks(const QByteArray& bytes) {
    ApngChunks chunks;
    if (bytes.size() < kSignatureBytes ||
        std::memcmp(bytes.constData(), kPngSignature, kSignatureBytes) != 0)
        return chunks;
    bool imageSeen = false;
    qsizetype at = kSignatureBytes;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t length = bigEndian32(bytes.constData() + at);
        const char* type = bytes.constData() + at + 4;
        const char* data = type + 4;
        if (length > std::uint32_t(bytes.size() - at - 8)) break;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            imageSeen = true;
        } else if (std::memcmp(type, "acTL", 4) == 0 && length >= 8 && !imageSeen) {
            chunks.animationBeforeImage = true;
            chunks.frameCount = bigEndian32(data);
            chunks.plays = bigEndian32(data + 4);
        } else if (std::memcmp(type, "fcTL", 4) == 0 && length >= 26) {
            const int numerator = bigEndian16(data + 20);
            const int denominator = bigEndian16(data + 22);
            // A denominator of 0 means hundredths of a second.
            chunks.delaysMs.push_back(numerator * 1000 / (denominator ? denominator : 100));
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + qsizetype(length);  // length, type, data, CRC
    }
    return chunks;
}

class ApngFrames : public AnimationFrames {
  public:
    ApngFrames(QByteArray bytes, ApngChunks chunks, int limitMiB)
        : bytes_(std::move(bytes)), chunks_(std::move(chunks)), limitMiB_(limitMiB) {}
    ~ApngFrames() override {
        close();
        sws_freeContext(sws_);
    }

    bool open() {
        installFFmpegLogCallback();
        auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferBytes));
        if (!buffer) return false;
        position_ = 0;
        io_ = avio_alloc_context(buffer, kInputBufferBytes, 0, this, &ApngFrames::readInput,
                                 nullptr, &ApngFrames::seekInput);
        if (!io_) {
            av_free(buffer);
            return false;
        }
        format_ = avformat_alloc_context();
        if (!format_) return false;
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The demuxer ends each play at the last frame; the plays are counted here.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "ignore_loop", "1", 0);
        const int opened =
            avformat_open_input(&format_, nullptr, av_find_input_format("apng"), &options);
        av_dict_free(&options);
        if (opened < 0 || format_->nb_streams < 1) return false;  // a failed open frees format_
        const AVCodecParameters* parameters = format_->streams[0]->codecpar;
        // 8 bytes a pixel: a 16-bit canvas with alpha.
        if (parameters->width <= 0 || parameters->height <= 0 ||
            double(parameters->width) * parameters->height * 8 > limitMiB_ * 1048576.0)
            return false;
        const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_APNG);
        codec_ = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        if (!codec_ || avcodec_parameters_to_context(codec_, parameters) < 0) return false;
        codec_->thread_count = 1;  // one frame at a time, on the caller's thread
        if (avcodec_open2(codec_, decoder, nullptr) < 0) return false;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        index_ = 0;
        drained_ = false;
        return packet_ && frame_;
    }

    std::optional<Frame> next() override {
        if (!codec_) return std::nullopt;
        for (;;) {
            const int received = avcodec_receive_frame(codec_, frame_);
            if (received == 0) {
                QImage image = toImage();
                // Every frame has its control chunk; a frame without one has no delay to keep.
                const int delay = index_ < chunks_.delaysMs.size() ? chunks_.delaysMs[index_] : 0;
                ++index_;
                av_frame_unref(frame_);
                if (image.isNull()) return std::nullopt;
                return Frame{std::move(image), delay};
            }
            if (received != AVERROR(EAGAIN) || drained_) return std::nullopt;
            if (av_read_frame(format_, packet_) < 0) {
                drained_ = true;
                avcodec_send_packet(codec_, nullptr);
                continue;
            }
            const int sent = avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
            if (sent < 0) return std::nullopt;
        }
    }

    bool rewind() override {
        close();
        return open();
    }

    int plays() const override { return int(chunks_.plays); }
    qint64 heldBytes() const override { return bytes_.size(); }

  private:
    static int readInput(void* opaque, unsigned char* to, int size) {
        auto* self = static_cast<ApngFrames*>(opaque);
        const qsizetype left = self->bytes_.size() - self->position_;
        if (left <= 0) return AVERROR_EOF;
        const int n = int(std::min<qsizetype>(left, size));
        std::memcpy(to, self->bytes_.constData() + self->position_, std::size_t(n));
        self->position_ += n;
        return n;
    }

    static std::int64_t seekInput(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<ApngFrames*>(opaque);
        const std::int64_t size = self->bytes_.size();
        std::int64_t to = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                to = offset;
                break;
            case SEEK_CUR:
                to = self->position_ + offset;
                break;
            case SEEK_END:
                to = size + offset;
                break;
            default:
                return -1;
        }
        if (to < 0 || to > size) return -1;
        self->position_ = to;
        return to;
    }

    // The decoded canvas as a QImage: 8-bit RGBA, or 16-bit RGBA for deeper pictures, so that
    // their precision reaches the colour conversion.
    QImage toImage() {
        const auto format = AVPixelFormat(frame_->format);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        if (!descriptor) return {};
        const bool deep = descriptor->comp[0].depth > 8;
        const AVPixelFormat target = deep ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_RGBA;
        QImage image(frame_->width, frame_->height,
                     deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
        if (image.isNull()) return {};
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, format, frame_->width,
                                    frame_->height, target, SWS_POINT, nullptr, nullptr, nullptr);
        if (!sws_) return {};
        unsigned char* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        if (sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides) !=
            frame_->height)
            return {};
        if (const AVFrameSideData* icc = av_frame_get_side_data(frame_, AV_FRAME_DATA_ICC_PROFILE))
            image.setColorSpace(QColorSpace::fromIccProfile(
                QByteArray(reinterpret_cast<const char*>(icc->data), qsizetype(icc->size))));
        return image;
    }

    void close() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        avformat_close_input(&format_);  // leaves our input alone (custom input)
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
    }

    QByteArray bytes_;
    ApngChunks chunks_;
    int limitMiB_;
    std::int64_t position_ = 0;  // read position in bytes_
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    std::size_t index_ = 0;  // frames given out in this play
    bool drained_ = false;   // the demuxer is at its end and the decoder was told
};

}  // namespace

bool isAnimatedPng(const QByteArray& bytes) {
    const ApngChunks chunks = readChunks(bytes);
    return chunks.animationBeforeImage && chunks.frameCount >= 2;
}

std::unique_ptr<AnimationFrames> openApngFrames(const QByteArray& bytes, int limitMiB) {
    ApngChunks chunks = readChunks(bytes);
    if (!chunks.animationBeforeImage || chunks.frameCount < 2) return nullptr;
    auto frames = std::make_unique<ApngFrames>(bytes, std::move(chunks), limitMiB);
    if (!frames->open()) return nullptr;
    return frames;
}

}  // namespace zv

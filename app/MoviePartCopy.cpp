#include "app/MoviePartCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

#include "app/MovieFileCopy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace zv {

namespace {

struct InputContext {
    AVFormatContext* ctx = nullptr;
    ~InputContext() {
        if (ctx) avformat_close_input(&ctx);
    }
};

struct OutputContext {
    AVFormatContext* ctx = nullptr;
    ~OutputContext() {
        if (!ctx) return;
        if (ctx->pb) avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};

struct PacketHolder {
    AVPacket* packet = av_packet_alloc();
    ~PacketHolder() { av_packet_free(&packet); }
};

// Reordering (B-frames) never reaches further than this between decoding and showing.
constexpr double kReorderSeconds = 0.5;

// The errno an FFmpeg result stands for (EIO for the library's own codes).
int errnoOf(int result) {
    const int e = AVUNERROR(result);
    return e > 0 && e < 4096 ? e : EIO;
}

// Whether a stream of `par` goes into the copy: pictures, sound and subtitles the container can
// hold; the cover pictures and attachments of a file stay behind.
bool isCopied(const AVStream& stream, const AVOutputFormat& format) {
    const AVCodecParameters& par = *stream.codecpar;
    if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) return false;
    if (par.codec_type != AVMEDIA_TYPE_VIDEO && par.codec_type != AVMEDIA_TYPE_AUDIO &&
        par.codec_type != AVMEDIA_TYPE_SUBTITLE)
        return false;
    return avformat_query_codec(&format, par.codec_id, FF_COMPLIANCE_NORMAL) == 1;
}

}  // namespace

MovieFileCopyResult copyMoviePart(const std::string& source, const std::string& destination,
                                  double startSeconds, double endSeconds,
                                  const std::function<void(std::uint64_t)>& progress,
                                  const std::atomic<bool>& cancel) {
    MovieFileCopyResult result;
    if (isSameFile(source, destination)) {
        result.status = MovieFileCopyResult::Status::sameFile;
        return result;
    }
    auto fail = [&result](int error) {
        result.status = MovieFileCopyResult::Status::failed;
        result.error = error;
        return result;
    };
    if (!(endSeconds > startSeconds) || !std::isfinite(startSeconds) || !std::isfinite(endSeconds))
        return fail(EINVAL);

    InputContext in;
    int r = avformat_open_input(&in.ctx, source.c_str(), nullptr, nullptr);
    if (r < 0) return fail(errnoOf(r));
    r = avformat_find_stream_info(in.ctx, nullptr);
    if (r < 0) return fail(errnoOf(r));

    // The container the film has, found from the destination's name (the source's extension).
    const AVOutputFormat* format = av_guess_format(nullptr, destination.c_str(), nullptr);
    if (!format) format = av_guess_format(in.ctx->iformat->name, nullptr, nullptr);
    if (!format) return fail(EINVAL);

    std::string tmpPath;
    const int tmpFd = makeTemporaryBeside(destination, tmpPath);
    if (tmpFd < 0) return fail(errno);
    ::close(tmpFd);
    auto failRemoving = [&](int error) {
        ::unlink(tmpPath.c_str());
        return fail(error);
    };

    OutputContext out;
    r = avformat_alloc_output_context2(&out.ctx, format, nullptr, tmpPath.c_str());
    if (r < 0 || !out.ctx) return failRemoving(r < 0 ? errnoOf(r) : ENOMEM);
    std::vector<int> outIndex(in.ctx->nb_streams, -1);
    int videoIn = -1;
    for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
        const AVStream* stream = in.ctx->streams[i];
        if (!isCopied(*stream, *format)) continue;
        AVStream* copy = avformat_new_stream(out.ctx, nullptr);
        if (!copy) return failRemoving(ENOMEM);
        r = avcodec_parameters_copy(copy->codecpar, stream->codecpar);
        if (r < 0) return failRemoving(errnoOf(r));
        copy->codecpar->codec_tag = 0;  // the output container chooses its own tag
        copy->time_base = stream->time_base;
        copy->disposition = stream->disposition;
        av_dict_copy(&copy->metadata, stream->metadata, 0);
        outIndex[i] = copy->index;
        if (videoIn < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) videoIn = int(i);
    }
    if (out.ctx->nb_streams == 0) return failRemoving(EINVAL);
    av_dict_copy(&out.ctx->metadata, in.ctx->metadata, 0);
    r = avio_open(&out.ctx->pb, tmpPath.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return failRemoving(errnoOf(r));
    r = avformat_write_header(out.ctx, nullptr);
    if (r < 0) return failRemoving(errnoOf(r));

    // To the key frame at or before the start (of the pictures, when there are any).
    const int seekStream = videoIn;
    const AVRational seekBase =
        seekStream >= 0 ? in.ctx->streams[seekStream]->time_base : AVRational{1, AV_TIME_BASE};
    const int64_t seekTs =
        av_rescale_q(int64_t(std::llround(startSeconds * AV_TIME_BASE)), AV_TIME_BASE_Q, seekBase);
    r = av_seek_frame(in.ctx, seekStream, seekTs, AVSEEK_FLAG_BACKWARD);
    if (r < 0) return failRemoving(errnoOf(r));

    // The part starts where its first picture (the key frame) starts; every stream is shifted by
    // the earliest decoding time written, so the copy starts at 0.
    PacketHolder holder;
    AVPacket* packet = holder.packet;
    if (!packet) return failRemoving(ENOMEM);
    double partStart = NAN;     // seconds: the key frame's presentation time
    double shiftSeconds = NAN;  // seconds taken off every time written
    std::vector<bool> ended(in.ctx->nb_streams, false);
    std::uint64_t lastProgress = 0;
    // Pictures past the end, held (see below).
    struct PacketFree {
        void operator()(AVPacket* p) const { av_packet_free(&p); }
    };
    std::vector<std::unique_ptr<AVPacket, PacketFree>> held;
    // Writes `p` of input stream `index`, shifted to the copy's timeline.
    auto write = [&](AVPacket& p, int index) {
        const AVStream* stream = in.ctx->streams[index];
        if (std::isnan(shiftSeconds)) {
            const int64_t first = p.dts != AV_NOPTS_VALUE ? p.dts : p.pts;
            shiftSeconds = std::min(partStart, first * av_q2d(stream->time_base));
        }
        const int64_t shift = int64_t(std::llround(shiftSeconds / av_q2d(stream->time_base)));
        if (p.pts != AV_NOPTS_VALUE) p.pts -= shift;
        if (p.dts != AV_NOPTS_VALUE) p.dts -= shift;
        AVStream* copy = out.ctx->streams[outIndex[size_t(index)]];
        av_packet_rescale_ts(&p, stream->time_base, copy->time_base);
        p.stream_index = copy->index;
        p.pos = -1;
        return av_interleaved_write_frame(out.ctx, &p);
    };
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            ::unlink(tmpPath.c_str());
            result.status = MovieFileCopyResult::Status::cancelled;
            return result;
        }
        r = av_read_frame(in.ctx, packet);
        if (r == AVERROR_EOF) break;
        if (r < 0) return failRemoving(errnoOf(r));
        const int index = packet->stream_index;
        if (index < 0 || unsigned(index) >= in.ctx->nb_streams || outIndex[size_t(index)] < 0 ||
            ended[size_t(index)]) {
            av_packet_unref(packet);
            continue;
        }
        const AVStream* stream = in.ctx->streams[index];
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const double at = ts == AV_NOPTS_VALUE ? NAN : ts * av_q2d(stream->time_base);
        if (std::isnan(partStart)) {
            // Waits for the key frame the seek went to; what comes before it of other streams
            // belongs before the part.
            const bool startsPart =
                videoIn < 0 || (index == videoIn && (packet->flags & AV_PKT_FLAG_KEY));
            if (!startsPart || std::isnan(at)) {
                av_packet_unref(packet);
                continue;
            }
            partStart = at;
        }
        if (std::isnan(at) || at < partStart - 1e-6) {
            // Before the part: sound read ahead of the key frame, or pictures after it in
            // decoding order that show before it (an open GOP's, which refer to the GOP before
            // and cannot be decoded from here).
            av_packet_unref(packet);
            continue;
        }
        // Pictures come in decoding order: after the first one past the end, pictures before
        // the end may still follow that refer to it. Pictures past the end are held, and written
        // only when a picture before the end follows them; the next key frame, or a picture
        // further on than any reordering reaches, ends the stream and drops what is held.
        const bool pastEnd = at >= endSeconds;
        const bool endsStream = pastEnd && (index != videoIn || (packet->flags & AV_PKT_FLAG_KEY) ||
                                            at >= endSeconds + kReorderSeconds);
        if (endsStream) {
            ended[size_t(index)] = true;
            av_packet_unref(packet);
            if (index == videoIn) held.clear();
            bool all = true;
            for (unsigned i = 0; i < in.ctx->nb_streams; ++i)
                if (outIndex[i] >= 0 && !ended[i]) all = false;
            if (all) break;
            continue;
        }
        if (pastEnd) {
            held.emplace_back(av_packet_clone(packet));
            av_packet_unref(packet);
            if (!held.back()) return failRemoving(ENOMEM);
            continue;
        }
        if (index == videoIn) {
            for (auto& earlier : held) {
                r = write(*earlier, index);
                if (r < 0) return failRemoving(errnoOf(r));
            }
            held.clear();
        }
        r = write(*packet, index);
        av_packet_unref(packet);
        if (r < 0) return failRemoving(errnoOf(r));
        if (progress) {
            const double done = std::clamp((at - partStart) / (endSeconds - partStart), 0.0, 1.0);
            const auto step = std::uint64_t(done * kMoviePartProgressSteps);
            if (step != lastProgress) progress(lastProgress = step);
        }
    }
    held.clear();
    if (std::isnan(partStart)) return failRemoving(EINVAL);  // nothing of the part was there
    r = av_write_trailer(out.ctx);
    if (r < 0) return failRemoving(errnoOf(r));
    if (out.ctx->pb->error < 0) return failRemoving(errnoOf(out.ctx->pb->error));
    r = avio_closep(&out.ctx->pb);
    if (r < 0) return failRemoving(errnoOf(r));
    // On disk before it takes the destination's name (see MovieFileCopy.h).
    const int fd = ::open(tmpPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failRemoving(errno);
    const int synced = ::fdatasync(fd);
    const int syncError = errno;
    ::close(fd);
    if (synced != 0) return failRemoving(syncError);
    struct stat existing {};
    ::chmod(tmpPath.c_str(),
            ::stat(destination.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    if (::rename(tmpPath.c_str(), destination.c_str()) != 0) return failRemoving(errno);
    if (progress) progress(kMoviePartProgressSteps);
    result.status = MovieFileCopyResult::Status::copied;
    return result;
}

}  // namespace zv

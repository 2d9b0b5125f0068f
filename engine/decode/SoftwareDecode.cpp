#include "engine/decode/SoftwareDecode.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/convert/AudioSwresample.h"
#include "engine/convert/VideoSwresample.h"
#include "engine/model/AVError.h"
#include "engine/model/SaturatingMath.h"

namespace zv {

namespace {

// Pictures in a row the library may give up on before the stream counts as damaged: a few bad
// ones are a scratch, a second of them is a stream that does not decode.
constexpr int kDamagedInARowToFail = 50;

// Anything but video gets the audio converter, whose parameters are null when the track has no
// stream.
std::unique_ptr<Swresample> converterFor(const TrackProtocol& track) {
    if (track.mediaType() == MediaType::video)
        return std::make_unique<VideoSwresample>(AV_PIX_FMT_NV12);
    const AVCodecParameters* par = track.stream() ? track.stream()->codecpar : nullptr;
    return std::make_unique<AudioSwresample>(par);
}

}  // namespace

// avcodec_free_context wants the address of a pointer so that it can null it; here that is only
// the local copy.
void CodecContextDeleter::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}

CodecContextResult SoftwareDecode::makeCodecContext(const AVCodecParameters* codecpar,
                                                    const OrvOptions& options,
                                                    PooledPictureAllocator* allocator) {
    CodecContextPtr context(avcodec_alloc_context3(nullptr));
    if (!context) return {nullptr, makeError(OrvPlayerErrorCode::codecContextCreate)};
    int result = avcodec_parameters_to_context(context.get(), codecpar);
    if (result != 0) return {nullptr, makeError(OrvPlayerErrorCode::codecContextSetParam, result)};
    const AVCodec* codec = avcodec_find_decoder(context->codec_id);
    if (!codec) return {nullptr, makeError(OrvPlayerErrorCode::codecContextFindDecoder, 0)};
    context->codec_id = codec->id;
    context->flags2 |= AV_CODEC_FLAG2_FAST;
    if (allocator && codec->type == AVMEDIA_TYPE_VIDEO) allocator->install(context.get());
    int lowres = std::min<int>(codec->max_lowres, options.lowres);
    context->lowres = lowres;
    AVDictionary* openOptions = makeAVDictionary(options.decoderOptions);
    const int64_t pixels = int64_t(codecpar->width) * codecpar->height;
    if (options.smallPicturesOnOneThread && codec->type == AVMEDIA_TYPE_VIDEO && pixels > 0 &&
        pixels <= kOneThreadPixels)
        av_dict_set(&openOptions, "threads", "1", 0);
    if (lowres != 0) av_dict_set_int(&openOptions, "lowres", lowres, 0);
    result = avcodec_open2(context.get(), codec, &openOptions);
    av_dict_free(&openOptions);
    if (result != 0) return {nullptr, makeError(OrvPlayerErrorCode::codesContextOpen, result)};
    return {std::move(context), nullptr};
}

SoftwareDecode::SoftwareDecode(const std::shared_ptr<TrackProtocol>& assetTrack,
                               std::shared_ptr<OrvOptions> options)
    : SoftwareDecode(assetTrack, std::move(options), converterFor(*assetTrack)) {}

SoftwareDecode::SoftwareDecode(const std::shared_ptr<TrackProtocol>& assetTrack,
                               std::shared_ptr<OrvOptions> options,
                               std::unique_ptr<Swresample> converter)
    : mediaType_(assetTrack->mediaType()),
      timebase_(assetTrack->timebase()),
      options_(std::move(options)),
      coreFrame_(av_frame_alloc()),
      swresample_(std::move(converter)) {
    if (assetTrack->stream() && assetTrack->stream()->codecpar) {
        // A stream whose context cannot be made fails its packets with the reason, so the track
        // can tell that its stream does not play.
        if (mediaType_ == MediaType::video)
            pictureAllocator_ = std::make_unique<PooledPictureAllocator>();
        auto made =
            makeCodecContext(assetTrack->stream()->codecpar, *options_, pictureAllocator_.get());
        codecContext_ = std::move(made.context);
        openError_ = std::move(made.error);
    }
    if (codecContext_) codecContext_->time_base = AVRational{timebase_.num, timebase_.den};
}

// Closing twice is harmless, so this also holds after an explicit closeDecoder.
SoftwareDecode::~SoftwareDecode() { closeDecoder(); }

void SoftwareDecode::prepareToDecode() { bestEffortTimestamp_ = 0; }

DecodeResult SoftwareDecode::decodePacket(const AVPacket* packet) {
    DecodeResult out;
    if (!codecContext_ || !coreFrame_) {
        if (!closed_) out.error = openError_;
        return out;
    }
    // A refused packet is lost silently: the next key frame recovers the picture.
    if (avcodec_send_packet(codecContext_.get(), packet) != 0) return out;
    int result = 0;
    for (;;) {
        result = avcodec_receive_frame(codecContext_.get(), coreFrame_);
        if (result == AVError::endOfFile().code || result == AVError::tryAgain().code) break;
        if (result != 0) {
            // One damaged picture is skipped as the library skips a packet it refuses: with frame
            // threads its error comes out here, where the pictures around it (the last ones of a
            // file cut short, held back until the drain) still follow. A stream whose pictures
            // keep failing is damaged, and so is any failure that is not about the data.
            if (result != AVERROR(ENOMEM) && ++damagedInARow_ < kDamagedInARowToFail) continue;
            break;
        }
        damagedInARow_ = 0;
        int64_t t =
            std::max({coreFrame_->pts, coreFrame_->best_effort_timestamp, coreFrame_->pkt_dts});
        if (t >= bestEffortTimestamp_) bestEffortTimestamp_ = t;
        ConvertResult converted =
            swresample_ ? swresample_->convertFrame(coreFrame_, timebase_) : ConvertResult{};
        av_frame_unref(coreFrame_);
        if (!converted.frame) {
            out.frames.clear();
            out.error = converted.error ? converted.error
                                        : makeError(mediaType_ == MediaType::audio
                                                        ? OrvPlayerErrorCode::auidoSwrInit
                                                        : OrvPlayerErrorCode::unknown);
            return out;
        }
        converted.frame->setPosition(bestEffortTimestamp_);
        bestEffortTimestamp_ = saturatingAdd(bestEffortTimestamp_, converted.frame->duration());
        out.frames.push_back(std::move(converted.frame));
    }
    if (result == AVError::endOfFile().code) {
        avcodec_flush_buffers(codecContext_.get());
        return out;
    }
    if (result == AVError::tryAgain().code) return out;
    out.error =
        makeError(mediaType_ == MediaType::audio ? OrvPlayerErrorCode::codecAudioReceiveFrame
                                                 : OrvPlayerErrorCode::codecVideoReceiveFrame,
                  result);
    return out;
}

DecodeResult SoftwareDecode::drain() {
    // The null packet puts the context in draining mode; receiving then runs to end-of-file,
    // whose rule flushes the context so it accepts packets again.
    return decodePacket(nullptr);
}

void SoftwareDecode::flushCodec() {
    // Every flush empties the library's reorder buffer, the first one after opening too: a
    // picture of the old place coming out after a seek would show the old place, and since
    // positions never go backwards, push every picture of the new place behind it.
    bestEffortTimestamp_ = 0;
    damagedInARow_ = 0;
    if (codecContext_) avcodec_flush_buffers(codecContext_.get());
}

void SoftwareDecode::setSkipFrames(SkipFrames skip) {
    if (!codecContext_ || mediaType_ != MediaType::video) return;
    // The library reads it for each packet (frame threads take it from here with the packet).
    switch (skip) {
        case SkipFrames::none:
            // This is the value a new context starts with, so normal decoding resumes from the
            // next packet.
            codecContext_->skip_frame = AVDISCARD_DEFAULT;
            break;
        case SkipFrames::nonReference:
            codecContext_->skip_frame = AVDISCARD_NONREF;
            break;
        case SkipFrames::bidirectional:
            codecContext_->skip_frame = AVDISCARD_BIDIR;
            break;
        case SkipFrames::nonKey:
            codecContext_->skip_frame = AVDISCARD_NONKEY;
            break;
    }
}

// Later calls stay harmless: decodePacket, flushCodec and setSkipFrames all test the context that
// is released here. The picture allocator is kept until destruction, so it is still there while
// the context is being freed.
void SoftwareDecode::closeDecoder() {
    if (closed_) return;
    closed_ = true;
    av_frame_free(&coreFrame_);
    codecContext_.reset();
    if (swresample_) swresample_->releaseConverter();
}

}  // namespace zv

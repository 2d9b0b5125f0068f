#include "engine/decode/VideoHardwareDecode.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/convert/PlatformPixelBuffer.h"
#include "engine/model/SaturatingMath.h"
#include "engine/model/VideoVTBFrame.h"

namespace zv {

namespace {

// Session answers that mean the session can no longer be trusted with this stream.
bool isSessionFailure(platform::DecodeStatus status) {
    return status == platform::kDecodeBadDataErr || status == platform::kDecodeMalfunctionErr ||
           status == platform::kDecodeInvalidSessionErr;
}

}  // namespace

VideoHardwareDecode::VideoHardwareDecode(const std::shared_ptr<TrackProtocol>& assetTrack,
                                         std::shared_ptr<OrvOptions> options,
                                         std::shared_ptr<DecompressionSession> session,
                                         std::shared_ptr<platform::VideoDecoderBackend> backend)
    : session_(std::move(session)),
      codecpar_(avcodec_parameters_alloc()),
      timebase_(assetTrack->timebase()),
      options_(std::move(options)),
      backend_(std::move(backend)) {
    if (codecpar_ && assetTrack->stream() &&
        avcodec_parameters_copy(codecpar_, assetTrack->stream()->codecpar) < 0)
        avcodec_parameters_free(&codecpar_);
}

VideoHardwareDecode::~VideoHardwareDecode() {
    closeDecoder();
    avcodec_parameters_free(&codecpar_);
}

int64_t VideoHardwareDecode::startTime() const {
    std::lock_guard lock(mutex_);
    return startTime_;
}

int64_t VideoHardwareDecode::lastPosition() const {
    std::lock_guard lock(mutex_);
    return lastPosition_;
}

void VideoHardwareDecode::resetPositions() {
    std::lock_guard lock(mutex_);
    startTime_ = 0;
    lastPosition_ = 0;
}

void VideoHardwareDecode::prepareToDecode() { resetPositions(); }

void VideoHardwareDecode::output(Collected& collected, platform::DecodeStatus status,
                                 std::shared_ptr<platform::ImageBuffer> image,
                                 const platform::DecodeSampleInfo& info) {
    std::lock_guard lock(mutex_);
    if (status != platform::kDecodeNoErr) {
        collected.status = status;
        return;
    }
    if (!image) return;  // a dropped picture
    auto frame = std::make_shared<VideoVTBFrame>(
        timebase_, std::make_shared<PlatformPixelBuffer>(std::move(image)));
    // The first key packet of a new loop pass carries the discard flag: that pass starts where
    // the previous one ended.
    const int keyAndDiscard = platform::kSampleFlagKey | platform::kSampleFlagDiscard;
    if ((info.flags & keyAndDiscard) == keyAndDiscard && lastPosition_ > 0)
        startTime_ = saturatingSub(lastPosition_, info.pts);
    lastPosition_ = std::max(lastPosition_, info.pts);
    frame->setPosition(saturatingAdd(info.pts, startTime_));
    frame->setDuration(info.duration);
    frame->setSize(info.size);
    lastPosition_ = saturatingAdd(lastPosition_, info.duration);
    collected.frames.push_back(std::move(frame));
}

platform::DecodeOutputHandler VideoHardwareDecode::makeHandler(Collected& collected) {
    return [this, &collected](platform::DecodeStatus status,
                              std::shared_ptr<platform::ImageBuffer> image,
                              const platform::DecodeSampleInfo& info) {
        output(collected, status, std::move(image), info);
    };
}

std::string VideoHardwareDecode::fallbackReason() const { return fallbackReason_; }

DecodeResult VideoHardwareDecode::decodePacket(const AVPacket* packet) {
    DecodeResult out;
    if (!packet || !packet->data || packet->size <= 0) return out;
    if (!session_) {
        // Closed: nothing more is decoded. Not rebuilt: the stream goes to software decoding with
        // this very packet, as it would have at open without a session.
        if (rebuildFailure_.empty()) return out;
        fallbackReason_ = "the hardware decoder could not rebuild its session: " + rebuildFailure_;
        out.error = makeError(OrvPlayerErrorCode::codecVideoReceiveFrame,
                              int32_t(platform::kDecodeInvalidSessionErr));
        return out;
    }

    const uint8_t* data = packet->data;
    size_t size = size_t(packet->size);
    // The only per-packet copy, and only for streams with 3-byte length prefixes.
    std::vector<uint8_t> widened;
    if (session_->isConvertNALSize()) {
        widened = DecompressionSession::convertNALSize(packet->data, size_t(packet->size));
        if (widened.empty()) {
            fallbackReason_ = "the hardware decoder could not rewrite a sample's NAL lengths";
            out.error = makeError(OrvPlayerErrorCode::codecVideoReceiveFrame,
                                  int32_t(platform::kDecodeBadDataErr));
            return out;
        }
        data = widened.data();
        size = widened.size();
    }

    platform::DecodeSampleInfo info;
    info.pts = packet->pts;
    info.duration = packet->duration;
    info.size = packet->size;
    info.flags = packet->flags;
    const bool asynchronous = options_->asynchronousDecompression;
    const uint32_t flags = asynchronous ? platform::kDecodeFlagEnableAsynchronousDecompression : 0;

    Collected collected;
    auto& session = session_->decompressionSession();
    const platform::DecodeStatus result =
        session.decodeFrame(data, size, info, flags, makeHandler(collected));
    // Pictures handed out after the call returned would belong to no result and be lost.
    if (asynchronous) session.waitForAsynchronousFrames();

    Collected gathered;
    {
        std::lock_guard lock(mutex_);
        gathered = std::move(collected);
    }
    const platform::DecodeStatus status =
        gathered.status != platform::kDecodeNoErr ? gathered.status : result;
    if (gathered.status != platform::kDecodeNoErr || isSessionFailure(result)) {
        if (packet->flags & AV_PKT_FLAG_KEY) {
            fallbackReason_ = "the hardware decoder failed on a key frame";
            out.error = makeError(OrvPlayerErrorCode::codecVideoReceiveFrame, int32_t(status));
            return out;
        }
        // The frames of this packet are lost; the next key frame starts the new session.
        // Positions keep running, so a rebuild in the middle of a loop pass does not send the
        // picture clock back to the raw packet timestamps.
        rebuildSession();
    }
    out.frames = std::move(gathered.frames);
    return out;
}

DecodeResult VideoHardwareDecode::drain() {
    DecodeResult out;
    if (!session_) return out;
    Collected collected;
    auto& session = session_->decompressionSession();
    session.finishDelayedFrames(makeHandler(collected));
    session.waitForAsynchronousFrames();
    std::lock_guard lock(mutex_);
    out.frames = std::move(collected.frames);
    return out;
}

void VideoHardwareDecode::rebuildSession() {
    session_.reset();  // waits for the old session's pictures and invalidates it
    auto made = DecompressionSession::make(codecpar_, *options_, backend_);
    session_ = std::move(made.session);
    rebuildFailure_.clear();
    if (!session_) rebuildFailure_ = made.reason.empty() ? "no session" : std::move(made.reason);
}

void VideoHardwareDecode::flushCodec() {
    rebuildSession();
    resetPositions();
}

void VideoHardwareDecode::closeDecoder() {
    session_.reset();
    rebuildFailure_.clear();
}

}  // namespace zv

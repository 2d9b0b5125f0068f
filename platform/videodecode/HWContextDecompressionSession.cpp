/*
 * Decodes H.264 or HEVC samples on an FFmpeg hardware device and hands each picture on as an
 * ImageBuffer in host memory. make opens the codec context; decodeFrame sends one sample, then
 * passes finished pictures through receivePictures, deliver and copyBack. A sequence number sent
 * as the packet's pts ties a picture to its entry in pendingSamples_, since pictures may come out
 * in another order than the samples went in. After invalidate, decodeFrame and finishDelayedFrames
 * answer with kDecodeInvalidSessionErr.
 */
#include "platform/videodecode/HWContextDecompressionSession.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include "platform/image/ImageBufferPool.h"

namespace zv::platform {

// Other codec types map to AV_CODEC_ID_NONE, for which FFmpeg finds no decoder, so make turns them
// away at its null check.
AVCodecID codecIdOf(uint32_t codecType) {
    if (codecType == kVideoCodecTypeH264) return AV_CODEC_ID_H264;
    if (codecType == kVideoCodecTypeHEVC) return AV_CODEC_ID_HEVC;
    return AV_CODEC_ID_NONE;
}

namespace {

// A callback is needed even though it does nothing: given none, av_buffer_create would use
// FFmpeg's own free function on the pool's memory.
void keepBuffer(void*, uint8_t*) {}  // the pool owns the planes the copy writes into

}  // namespace

HWContextDecompressionSession::HWContextDecompressionSession(const VideoFormatDescription& format,
                                                             AVPixelFormat surfaceFormat)
    : format_(format), surfaceFormat_(surfaceFormat) {}

VideoDecompressionSessionResult HWContextDecompressionSession::make(
    const VideoFormatDescription& format, AVBufferRef* device, AVPixelFormat surfaceFormat) {
    VideoDecompressionSessionResult out;
    const AVCodec* codec = avcodec_find_decoder(codecIdOf(format.codecType));
    if (!codec || !device) {
        out.status = kDecodeCouldNotFindDecoderErr;
        out.reason = "no decoder for the codec";
        return out;
    }
    // Everything allocated below is stored in the session at once, so each early return frees what
    // exists so far through the destructor.
    std::unique_ptr<HWContextDecompressionSession> session(
        new HWContextDecompressionSession(format, surfaceFormat));
    session->packet_ = av_packet_alloc();
    session->frame_ = av_frame_alloc();
    session->target_ = av_frame_alloc();
    AVCodecContext* context = avcodec_alloc_context3(codec);
    session->context_ = context;
    if (!context || !session->packet_ || !session->frame_ || !session->target_) {
        out.status = kDecodeAllocationFailedErr;
        out.reason = "out of memory";
        return out;
    }
    const auto& record = format.configurationRecord;
    // FFmpeg's readers may run past the end of the record, so it needs zeroed padding behind it.
    // The memory must come from FFmpeg's allocator because the context frees it.
    context->extradata =
        static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata) {
        out.status = kDecodeAllocationFailedErr;
        out.reason = "out of memory";
        return out;
    }
    if (!record.empty()) std::memcpy(context->extradata, record.data(), record.size());
    context->extradata_size = int(record.size());
    context->width = format.width;
    context->height = format.height;
    context->color_range = format.fullRangeVideo ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    context->sample_aspect_ratio =
        AVRational{format.pixelAspectHorizontal, format.pixelAspectVertical};
    // The context gets a reference of its own; the caller still owns the one it passed in.
    context->hw_device_ctx = av_buffer_ref(device);
    context->get_format = &HWContextDecompressionSession::chooseFormat;
    // chooseFormat is static and finds the session through this pointer, so it is set before the
    // context opens. Moving the unique_ptr later does not move the session, and the pointer stays
    // valid.
    context->opaque = session.get();
    // The device does the work; frame threads would only add latency and copies of state.
    context->thread_count = 1;
    const int result = avcodec_open2(context, codec, nullptr);
    if (result < 0) {
        out.status = kDecodeCouldNotFindDecoderErr;
        out.reason = "the hardware decoder context did not open";
        return out;
    }
    out.session = std::move(session);
    return out;
}

HWContextDecompressionSession::~HWContextDecompressionSession() { invalidate(); }

// Can run more than once, as when the destructor follows an explicit call: the FFmpeg free
// functions set the pointers they are given to null and accept null.
void HWContextDecompressionSession::invalidate() {
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    av_frame_free(&target_);
    pendingSamples_.clear();
    pool_.reset();
}

AVPixelFormat HWContextDecompressionSession::chooseFormat(AVCodecContext* context,
                                                          const AVPixelFormat* formats) {
    auto* self = static_cast<HWContextDecompressionSession*>(context->opaque);
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == self->surfaceFormat_) return *f;
    // FFmpeg offers the software format last, and again after a failed hardware set-up (say, a
    // profile the driver refuses). Taking it would decode in software behind the pipeline's back,
    // so the session gives up and the pipeline's own fallback decides.
    self->refusedSoftware_ = true;
    return AV_PIX_FMT_NONE;
}

DecodeStatus HWContextDecompressionSession::statusOf(int result) const {
    // Tested first because the error after a refused format says nothing about the sample's bytes.
    // Nothing here clears the flag, so later FFmpeg errors of the session report a malfunction as
    // well.
    if (refusedSoftware_) return kDecodeMalfunctionErr;
    if (result == AVERROR_INVALIDDATA) return kDecodeBadDataErr;
    return kDecodeMalfunctionErr;
}

// Calls handler before returning, once for each picture that is ready; that may be none, or
// pictures of earlier samples. The returned status covers sending and receiving only: a picture
// that cannot be copied back is reported to the handler, not here.
DecodeStatus HWContextDecompressionSession::decodeFrame(const uint8_t* data, size_t size,
                                                        const DecodeSampleInfo& info, uint32_t,
                                                        const DecodeOutputHandler& handler) {
    if (!context_) return kDecodeInvalidSessionErr;
    if (!data || size == 0 || size > size_t(INT32_MAX)) return kDecodeParameterErr;
    // Not reference-counted: FFmpeg copies the bytes into a padded buffer of its own.
    av_packet_unref(packet_);
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = int(size);
    // A counter rather than a time from info, so that keys stay unique whatever times the samples
    // carry.
    packet_->pts = ++sequence_;
    packet_->flags = info.flags & kSampleFlagKey;
    pendingSamples_[sequence_] = info;
    // Samples that never yield a picture would leave their entries behind, so the map is bounded.
    // A picture whose entry was dropped is still delivered, with default sample info.
    while (pendingSamples_.size() > kMaxPendingSamples)
        pendingSamples_.erase(pendingSamples_.begin());
    int result = avcodec_send_packet(context_, packet_);
    if (result == AVERROR(EAGAIN)) {
        // Pictures are always taken right after a send, so this is only a safety net.
        if (DecodeStatus status = receivePictures(handler); status != kDecodeNoErr) return status;
        result = avcodec_send_packet(context_, packet_);
    }
    // The packet only borrowed the caller's bytes, so it lets go of them before either return
    // below.
    packet_->data = nullptr;
    packet_->size = 0;
    if (result < 0) return statusOf(result);
    return receivePictures(handler);
}

DecodeStatus HWContextDecompressionSession::finishDelayedFrames(
    const DecodeOutputHandler& handler) {
    if (!context_) return kDecodeInvalidSessionErr;
    DecodeStatus status = kDecodeNoErr;
    // A null packet starts draining: the decoder releases the pictures it held back for
    // reordering, and receivePictures stops at AVERROR_EOF.
    if (avcodec_send_packet(context_, nullptr) == 0) status = receivePictures(handler);
    // End of stream leaves the context drained; a flush makes it take samples again.
    avcodec_flush_buffers(context_);
    // Entries still here belong to samples whose pictures can no longer come.
    pendingSamples_.clear();
    return status;
}

DecodeStatus HWContextDecompressionSession::receivePictures(const DecodeOutputHandler& handler) {
    for (;;) {
        const int result = avcodec_receive_frame(context_, frame_);
        // EAGAIN means the decoder wants another sample and EOF ends a drain; both are the normal
        // way out of the loop.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return kDecodeNoErr;
        if (result < 0) return statusOf(result);
        deliver(frame_, handler);
        // The surface has to stay referenced until deliver has copied it; releasing it then lets
        // the decoder use it again.
        av_frame_unref(frame_);
    }
}

void HWContextDecompressionSession::deliver(AVFrame* frame, const DecodeOutputHandler& handler) {
    DecodeSampleInfo info;
    // pts brings back the sequence number from decodeFrame, with FFmpeg's best-effort value as the
    // substitute. If neither finds an entry, info keeps its defaults.
    const int64_t key = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    if (auto it = pendingSamples_.find(key); it != pendingSamples_.end()) {
        info = it->second;
        pendingSamples_.erase(it);
    }
    // Comes after the lookup so that the entry is removed even when nobody wants the picture.
    if (!handler) return;
    // copyBack reads through hw_frames_ctx, so a frame without one must not get that far.
    if (frame->format != surfaceFormat_ || !frame->hw_frames_ctx) {
        handler(kDecodeMalfunctionErr, nullptr, info);
        return;
    }
    auto image = copyBack(frame);
    if (!image) {
        handler(kDecodeMalfunctionErr, nullptr, info);
        return;
    }
    handler(kDecodeNoErr, std::move(image), info);
}

// Returns null when no buffer can be had or the transfer fails; deliver turns that into a
// malfunction.
std::shared_ptr<ImageBuffer> HWContextDecompressionSession::copyBack(const AVFrame* frame) {
    const auto* frames = reinterpret_cast<const AVHWFramesContext*>(frame->hw_frames_ctx->data);
    const AVPixFmtDescriptor* surface = av_pix_fmt_desc_get(frames->sw_format);
    // sw_format is the pixel layout inside the device surface. A first component of 8 bits selects
    // NV12, one of 10 bits P010; a format without a descriptor counts as 8-bit.
    const bool deep = surface && surface->comp[0].depth > 8;
    const AVPixelFormat layout = deep ? AV_PIX_FMT_P010LE : AV_PIX_FMT_NV12;
    // The video-range code is used whatever the stream's range; the fullRangeVideo attachment set
    // below carries the real one.
    const uint32_t code =
        deep ? kPixelFormat420YpCbCr10BiPlanarVideoRange : kPixelFormat420YpCbCr8BiPlanarVideoRange;
    // Size or depth can change within a stream, so the pool is replaced when they do. Buffers
    // already handed out outlive the old pool.
    if (!pool_ || pool_->pixelFormat() != code || pool_->width() != frame->width ||
        pool_->height() != frame->height)
        pool_ = ImageBufferPool::make(code, frame->width, frame->height, kPlaneAlignment,
                                      kMinimumPoolBufferCount);
    auto image = pool_ ? pool_->createBuffer() : nullptr;
    if (!image || image->storedPlaneCount() < 2) return nullptr;

    // The one copy this platform needs: the surface lives in device memory and our image buffers
    // in host memory, so av_hwframe_transfer_data writes it straight into the pooled planes.
    // Importing the surface into GL without a copy is a later improvement.
    av_frame_unref(target_);
    // These fields are set after the unref because it resets the whole frame.
    target_->format = layout;
    target_->width = frame->width;
    target_->height = frame->height;
    for (int i = 0; i < 2; ++i) {
        target_->data[i] = image->plane(i).data;
        target_->linesize[i] = image->plane(i).bytesPerRow;
    }
    const size_t bytes = size_t(image->plane(0).bytesPerRow) * size_t(image->plane(0).height);
    // A non-null buf[0] tells FFmpeg the target is allocated; the pool keeps the memory.
    target_->buf[0] = av_buffer_create(image->plane(0).data, bytes, &keepBuffer, nullptr, 0);
    if (!target_->buf[0]) return nullptr;
    const int result = av_hwframe_transfer_data(target_, frame, 0);
    // Runs before the result is tested, so the target drops the plane pointers on failure too;
    // keepBuffer leaves the pixels in place.
    av_frame_unref(target_);
    if (result < 0) return nullptr;

    auto& att = image->attachments();
    // Attached only when declared, so that readers can tell a missing aspect from a stated 1:1.
    if (format_.declaresPixelAspect) {
        att.pixelAspectHorizontal = format_.pixelAspectHorizontal;
        att.pixelAspectVertical = format_.pixelAspectVertical;
    } else {
        att.pixelAspectHorizontal.reset();
        att.pixelAspectVertical.reset();
    }
    att.colorPrimaries = format_.colorPrimaries;
    att.transferFunction = format_.transferFunction;
    att.yCbCrMatrix = format_.yCbCrMatrix;
    att.fullRangeVideo = format_.fullRangeVideo;
    // HDR light levels travel with each decoded surface (pooled buffers keep old values, so
    // both are written every time).
    att.masteringPeakNits.reset();
    att.contentPeakNits.reset();
    if (const AVFrameSideData* side =
            av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
        const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(side->data);
        // The luminance is a fraction, hence the test of the denominator: 10000000 / 10000 gives
        // 1000 nits.
        if (mastering->has_luminance && mastering->max_luminance.den != 0)
            att.masteringPeakNits = av_q2d(mastering->max_luminance);
    }
    if (const AVFrameSideData* side =
            av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
        const auto* content = reinterpret_cast<const AVContentLightMetadata*>(side->data);
        // A MaxCLL of 0 means the level is unknown, so the attachment stays empty.
        if (content->MaxCLL > 0) att.contentPeakNits = double(content->MaxCLL);
    }
    return image;
}

}  // namespace zv::platform

#include "engine/pipeline/FFPlayerItemTrack.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

#include "engine/decode/DecoderFactory.h"
#include "engine/decode/SoftwareDecode.h"
#include "engine/model/AudioFrame.h"
#include "engine/model/Packet.h"
#include "engine/model/SaturatingMath.h"
#include "engine/model/VideoVTBFrame.h"
#include "engine/pipeline/CodecCapacityDelegate.h"
#include "platform/dispatch/Clock.h"

namespace zv {

namespace {

// Bytes of one decoded picture of the stream (4:2:0, 16-bit samples above 8 bits); 0 unknown.
int64_t pictureBytes(const TrackProtocol& track) {
    const AVStream* stream = track.stream();
    const AVCodecParameters* par = stream ? stream->codecpar : nullptr;
    if (!par || par->width <= 0 || par->height <= 0) return 0;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(par->format));
    const int64_t sampleBytes = desc && desc->comp[0].depth > 8 ? 2 : 1;
    return int64_t(par->width) * par->height * 3 / 2 * sampleBytes;
}

// Video frames are bounded and sorted (decoders may hand pictures out of order), audio frames
// bounded; anything else is not bounded downstream.
int64_t outputCapacity(const TrackProtocol& track, OrvOptions& options, float fps) {
    switch (track.mediaType()) {
        case MediaType::video:
            return FFPlayerItemTrack::videoCapacity(options.videoFrameMaxCount(fps),
                                                    pictureBytes(track));
        case MediaType::audio:
            return options.audioFrameMaxCount(fps);
        case MediaType::subtitle:
            break;
    }
    return FFPlayerItemTrack::kOtherFrameMaxCount;
}

// Whether what lasts from `start` for `duration` (time-base units) is over by `target` seconds,
// so that an accurate seek to `target` drops it: it ends at or before the target, and starts
// before it (a picture of unknown length that starts right at the target is the target's).
bool isOverBy(Timebase timebase, int64_t start, int64_t duration, double target) {
    const int64_t end = saturatingAdd(start, duration);
    if (end <= 0) return true;
    return timebase.seconds(end) <= target && timebase.seconds(start) < target;
}

}  // namespace

int64_t FFPlayerItemTrack::videoCapacity(int64_t countLimit, int64_t pictureBytes) {
    if (pictureBytes <= 0) return countLimit;
    int64_t fit = std::max<int64_t>(kVideoQueueBytes / pictureBytes, kMinimumVideoFrames);
    // The queue rounds its capacity up to a power of two: round down here, so the budget holds.
    int64_t capacity = 1;
    while (capacity * 2 <= fit) capacity *= 2;
    return std::min(countLimit, capacity);
}

FFPlayerItemTrack::FFPlayerItemTrack(std::shared_ptr<TrackProtocol> assetTrack,
                                     std::shared_ptr<OrvOptions> options)
    : FFPlayerItemTrack(std::move(assetTrack), std::move(options), &DecoderFactory::makeDecoder) {}

FFPlayerItemTrack::FFPlayerItemTrack(std::shared_ptr<TrackProtocol> assetTrack,
                                     std::shared_ptr<OrvOptions> options, DecoderMaker makeDecoder)
    : options_(std::move(options)),
      outputRenderQueue_(outputCapacity(*assetTrack, *options_, assetTrack->nominalFrameRate()),
                         assetTrack->mediaType() == MediaType::video,
                         assetTrack->mediaType() == MediaType::subtitle),
      makeDecoder_(std::move(makeDecoder)),
      frameMaxCount_(int(outputRenderQueue_.maxCount())),
      description_(mediaTypeIdentifier(assetTrack->mediaType())),
      fps_(assetTrack->nominalFrameRate()),
      assetTrack_(std::move(assetTrack)),
      mediaType_(assetTrack_->mediaType()) {
    const int32_t key = streamIndexOf(*assetTrack_);
    auto& decoder = decoderMap_[key] = makeDecoder_(assetTrack_, options_);
    if (decoder) noteDecoder(key, *decoder, DecoderFactory::whyNotHardware(*decoder));
    if (decoder) decoderError_ = decoder->openError();
}

FFPlayerItemTrack::DecoderReport FFPlayerItemTrack::decoderReport() const {
    std::lock_guard lock(reportMutex_);
    return decoderReport_;
}

void FFPlayerItemTrack::noteDecoder(int32_t key, const DecodeProtocol& decoder,
                                    std::string reason) {
    if (key != streamIndexOf(*assetTrack_)) return;
    std::lock_guard lock(reportMutex_);
    decoderReport_.hardware = decoder.isHardwareDecoder();
    decoderReport_.reason = decoderReport_.hardware ? std::string() : std::move(reason);
}

FFPlayerItemTrack::~FFPlayerItemTrack() {
    outputRenderQueue_.shutdown();
    // Nobody decodes any more (a decode step holds the track alive), so the decoders are ours.
    closeDecoders();
}

int32_t FFPlayerItemTrack::streamIndexOf(const TrackProtocol& track) {
    return track.stream() ? track.stream()->index : -1;
}

bool FFPlayerItemTrack::compareAndSetState(MECodecState expected, MECodecState desired) {
    return state_.compare_exchange_strong(expected, desired);
}

std::weak_ptr<CodecCapacityDelegate> FFPlayerItemTrack::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_;
}

void FFPlayerItemTrack::setDelegate(std::weak_ptr<CodecCapacityDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void FFPlayerItemTrack::notifyCapacityChanged() {
    if (auto d = delegate().lock()) d->capacityChanged(*this);
}

void FFPlayerItemTrack::notifyTrackFinished() {
    if (auto d = delegate().lock()) d->trackFinished(*this);
}

void FFPlayerItemTrack::setLoopModel(bool value) { isLoopModel_.store(value); }

void FFPlayerItemTrack::setEndOfFile(bool value) {
    isEndOfFile_.store(value);
    endOfFileChanged(value);
}

void FFPlayerItemTrack::endOfFileChanged(bool value) {
    if (!value) return;
    // Frame threads and reordering hold the last pictures back until the decoder is drained.
    if (state_.load() == MECodecState::decoding) {
        drainDecoders();
        finishFrameStep();
    }
    MECodecState current = state_.load();
    while (current != MECodecState::closed &&
           !state_.compare_exchange_weak(current, MECodecState::finished)) {
    }
}

void FFPlayerItemTrack::startDecoding() {
    if (state_.load() == MECodecState::closed) return;
    setEndOfFile(false);
    MECodecState current = state_.load();
    while (current != MECodecState::closed &&
           !state_.compare_exchange_weak(current, MECodecState::decoding)) {
    }
}

void FFPlayerItemTrack::enqueuePacket(std::shared_ptr<Packet> packet) {
    if (state_.load() == MECodecState::flush) {
        flushDecoders();
        compareAndSetState(MECodecState::flush, MECodecState::decoding);
    }
    if (state_.load() == MECodecState::decoding) decode(packet);
}

void FFPlayerItemTrack::seek(double seconds, FrameStep step) {
    seekTime_.store(seconds);
    stepFrom_.store(step.fromSeconds);
    stepSeekSeconds_.store(seconds);
    stepDirection_.store(mediaType_ == MediaType::video ? step.direction : 0);
    setEndOfFile(false);
    MECodecState current = state_.load();
    while (current != MECodecState::closed &&
           !state_.compare_exchange_weak(current, MECodecState::flush)) {
    }
    outputRenderQueue_.flush();
    setLoopModel(false);
    notifyCapacityChanged();
}

std::shared_ptr<MEFrame> FFPlayerItemTrack::nextFrame(const FramePredicate& predicate) {
    std::shared_ptr<MEFrame> frame;
    if (predicate) {
        frame = outputRenderQueue_.pop(
            false, [&](const std::shared_ptr<MEFrame>& head) { return head && predicate(*head); });
    } else {
        frame = outputRenderQueue_.pop(false);
    }
    taken(frame);
    return frame;
}

std::shared_ptr<MEFrame> FFPlayerItemTrack::takeFrame(uint64_t& run) {
    std::shared_ptr<MEFrame> frame = outputRenderQueue_.pop(false, {}, &run);
    taken(frame);
    return frame;
}

void FFPlayerItemTrack::taken(const std::shared_ptr<MEFrame>& frame) {
    if (mediaType_ == MediaType::subtitle) return;
    if (frame) {
        notifyCapacityChanged();
    } else if (state_.load() == MECodecState::finished && outputRenderQueue_.count() == 0) {
        notifyTrackFinished();
    }
}

void FFPlayerItemTrack::shutdown() {
    MECodecState current = state_.load();
    do {
        if (current == MECodecState::idle) return;
    } while (!state_.compare_exchange_weak(current, MECodecState::closed));
    outputRenderQueue_.shutdown();
}

void FFPlayerItemTrack::decode(const std::shared_ptr<Packet>& packet) {
    // A packet without its stream description or record breaks the media source's contract;
    // dropping it is the only safe answer.
    if (!packet || !packet->assetTrack() || !packet->corePacket()) return;
    const auto& track = packet->assetTrack();
    int32_t key = streamIndexOf(*track);
    for (;;) {
        auto& decoder = decoderMap_[key];
        if (!decoder) {
            decoder = makeDecoder_(track, options_);
            if (decoder) noteDecoder(key, *decoder, DecoderFactory::whyNotHardware(*decoder));
            if (decoder) decoder->setSkipFrames(decoderSkip_);
        }
        if (!decoder) return;
        setDecoderSkip(std::max(skipFrames_.load(), preRollSkip(*packet)));
        DecodeResult result = decoder->decodePacket(packet->corePacket());
        if (!result.ok()) {
            if (decoder->isHardwareDecoder()) {
                // At most once per stream: the replacement is never a hardware decoder.
                std::string reason = decoder->fallbackReason();
                decoder->closeDecoder();
                decoder = std::make_shared<SoftwareDecode>(track, options_);
                noteDecoder(key, *decoder,
                            reason.empty() ? "the hardware decoder failed" : std::move(reason));
                decoder->setSkipFrames(decoderSkip_);
                continue;
            }
            // A failed track decodes nothing more until the next start or seek; the media source
            // hears why, to play on without this stream or to fail.
            if (compareAndSetState(MECodecState::decoding, MECodecState::failed))
                if (auto d = delegate().lock()) d->trackFailed(*this, result.error);
            return;
        }
        OrvOptions::setOnce(
            mediaType_ == MediaType::audio ? options_->decodeAudioTime : options_->decodeVideoTime,
            platform::mediaClockSeconds());
        for (auto& frame : result.frames) frameOutput(std::move(frame));
        return;
    }
}

void FFPlayerItemTrack::drainDecoders() {
    for (auto& [key, decoder] : decoderMap_) {
        if (!decoder) continue;
        // What came out before a failure still plays; the end comes either way.
        DecodeResult result = decoder->drain();
        for (auto& frame : result.frames) frameOutput(std::move(frame));
    }
}

void FFPlayerItemTrack::flushDecoders() {
    for (auto& [key, decoder] : decoderMap_)
        if (decoder) decoder->flushCodec();
    stepCandidate_.reset();
    // A new run decodes everything until it falls behind again.
    catchUp_.reset();
    applySkipFrames(catchUp_.skip());
}

void FFPlayerItemTrack::applySkipFrames(SkipFrames skip) {
    skipFrames_.store(skip);
    setDecoderSkip(skip);
}

void FFPlayerItemTrack::setDecoderSkip(SkipFrames skip) {
    if (decoderSkip_ == skip) return;
    decoderSkip_ = skip;
    for (auto& [key, decoder] : decoderMap_)
        if (decoder) decoder->setSkipFrames(skip);
}

SkipFrames FFPlayerItemTrack::preRollSkip(const Packet& packet) const {
    if (mediaType_ != MediaType::video || !options_->isAccurateSeek.load()) return SkipFrames::none;
    const double target = seekTime_.load();
    const AVPacket* core = packet.corePacket();
    // Only a presentation time says when the picture shows (a decoding time is earlier by the
    // reordering); without one the picture is decoded.
    if (target <= 0 || !core || core->pts == AV_NOPTS_VALUE || !packet.assetTrack())
        return SkipFrames::none;
    // frameOutput would drop the picture unseen.
    return isOverBy(packet.assetTrack()->timebase(), core->pts, core->duration, target)
               ? SkipFrames::nonReference
               : SkipFrames::none;
}

bool FFPlayerItemTrack::isLateForClock(const MEFrame& frame) {
    if (mediaType_ != MediaType::video) return false;
    const auto d = delegate().lock();
    const bool drop =
        catchUp_.pictureDecoded(frame.seconds(), d ? d->presentationClock() : std::nullopt);
    applySkipFrames(catchUp_.skip());
    if (drop) ++latePicturesDropped_;
    return drop;
}

void FFPlayerItemTrack::prepareDecoders() {
    for (auto& [key, decoder] : decoderMap_)
        if (decoder) decoder->prepareToDecode();
    catchUp_.reset();
    applySkipFrames(catchUp_.skip());
}

void FFPlayerItemTrack::closeDecoders() {
    if (decodersClosed_) return;
    decodersClosed_ = true;
    for (auto& [key, decoder] : decoderMap_)
        if (decoder) decoder->closeDecoder();
}

bool FFPlayerItemTrack::acceptsFrame(const MEFrame& frame) const {
    switch (mediaType_) {
        case MediaType::video:
            return dynamic_cast<const VideoVTBFrame*>(&frame) != nullptr;
        case MediaType::audio:
            return dynamic_cast<const AudioFrame*>(&frame) != nullptr;
        case MediaType::subtitle:
            return true;
    }
    return false;
}

void FFPlayerItemTrack::frameOutput(std::shared_ptr<MEFrame> frame) {
    if (!frame) return;
    MECodecState state = state_.load();
    if (state == MECodecState::flush || state == MECodecState::closed) return;
    double target = seekTime_.load();
    if (target > 0 && options_->isAccurateSeek.load()) {
        if (isOverBy(frame->timebase(), frame->position(), frame->duration(), target)) return;
        // Only this seek's filter is cleared; a newer seek keeps its own target.
        seekTime_.compare_exchange_strong(target, 0.0);
    }
    if (!acceptsFrame(*frame)) return;
    if (const int direction = stepDirection_.load(); direction != 0)
        if (!passesFrameStep(frame, direction)) return;
    queueFrame(std::move(frame));
}

void FFPlayerItemTrack::queueFrame(std::shared_ptr<MEFrame> frame) {
    // Already late: drawn, it would be off the sound, and its upload and drawing would take the
    // time the next pictures need.
    if (isLateForClock(*frame)) return;
    outputRenderQueue_.push(std::move(frame));
    notifyCapacityChanged();
}

// --- frame steps ---

namespace {
// Two pictures closer than this are one: the shown time went through a double on its way here.
constexpr double kSamePictureSeconds = 0.0005;
}  // namespace

void FFPlayerItemTrack::landFrameStep(double seconds) {
    stepDirection_.store(0);
    if (auto d = delegate().lock()) d->frameStepLanded(*this, seconds);
}

bool FFPlayerItemTrack::passesFrameStep(std::shared_ptr<MEFrame>& frame, int direction) {
    const double from = stepFrom_.load();
    const double at = frame->seconds();
    if (direction == kStepWaiting) return false;
    if (direction > 0) {
        if (at <= from + kSamePictureSeconds) return false;
        landFrameStep(at);
        return true;
    }
    // Back: pictures come out of the decoder in presentation order, so the last one before the
    // shown picture is known once the shown one (or a later one) comes.
    if (at < from - kSamePictureSeconds) {
        stepCandidate_ = std::move(frame);
        return false;
    }
    if (!stepCandidate_) {
        // The seek's key frame was the shown picture or later; from the start there is nothing
        // before it, otherwise the delegate goes further back.
        if (stepSeekSeconds_.load() > 0) {
            stepDirection_.store(kStepWaiting);
            if (auto d = delegate().lock(); d && d->frameStepMissed(*this)) return false;
        }
        landFrameStep(at);
        return true;
    }
    auto landed = std::move(stepCandidate_);
    landFrameStep(landed->seconds());
    queueFrame(std::move(landed));
    return true;
}

void FFPlayerItemTrack::finishFrameStep() {
    if (stepDirection_.load() >= 0 || !stepCandidate_) return;
    auto landed = std::move(stepCandidate_);
    landFrameStep(landed->seconds());
    queueFrame(std::move(landed));
}

}  // namespace zv

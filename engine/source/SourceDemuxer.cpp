#include "engine/source/SourceDemuxer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/decode/AssetTrack.h"
#include "engine/model/LogLevel.h"
#include "engine/model/ObjectPool.h"
#include "engine/model/Packet.h"
#include "engine/model/SaturatingMath.h"
#include "engine/pipeline/PlayerItemTrackProtocol.h"
#include "engine/source/LocalFileInput.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/dispatch/ThreadStack.h"

namespace zv {

namespace {

// The container's chapters, in time order; a chapter without a length of its own ends where the
// next one starts (or at the end of the film).
std::vector<MediaChapter> readChapters(const AVFormatContext* ctx) {
    std::vector<MediaChapter> chapters;
    for (unsigned i = 0; i < ctx->nb_chapters; ++i) {
        const AVChapter* c = ctx->chapters[i];
        if (!c || c->time_base.den == 0) continue;
        MediaChapter chapter;
        chapter.startSeconds = double(c->start) * av_q2d(c->time_base);
        chapter.endSeconds = double(c->end) * av_q2d(c->time_base);
        if (const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0))
            chapter.title = title->value;
        if (!std::isfinite(chapter.startSeconds)) continue;
        chapters.push_back(std::move(chapter));
    }
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const auto& a, const auto& b) { return a.startSeconds < b.startSeconds; });
    const double end = ctx->duration > 0 ? double(ctx->duration) / AV_TIME_BASE : 0;
    for (size_t i = 0; i < chapters.size(); ++i) {
        if (chapters[i].endSeconds > chapters[i].startSeconds) continue;
        chapters[i].endSeconds = i + 1 < chapters.size() ? chapters[i + 1].startSeconds : end;
    }
    return chapters;
}

int streamIndexOf(const AssetTrack& t) { return t.stream()->index; }

// A file recognised this surely as one the demuxer knows (the probe's own threshold for
// reading on) is a film or song, even if its opening fails.
constexpr int kSureProbeScore = AVPROBE_SCORE_RETRY;
// An input that ends this far or further before the container's duration was cut short; closer
// to the end it is taken as ended (durations are rounded, and the last packets may carry none).
constexpr double kCutToleranceSeconds = 1.0;

std::shared_ptr<platform::Operation> makeOperation(std::function<void()> body) {
    auto op = platform::Operation::create(std::move(body));
    op->setQueuePriority(platform::QueuePriority::veryHigh);
    op->setQualityOfService(platform::QualityOfService::userInteractive);
    return op;
}

void nameThread(const char* suffix) {
    platform::setCurrentThreadName(std::string(platform::OperationQueue::currentQueueName()) +
                                   suffix);
}

// The open and read threads run the demuxer.
size_t mediaStackSize() {
    return platform::mediaThreadStackSize(size_t(OrvOptions::decodeThreadStackSize.load()));
}

// Runs a clean-up when it goes out of scope, unless disarmed first.
template <class F>
class ScopeExit {
  public:
    explicit ScopeExit(F cleanUp) : cleanUp_(std::move(cleanUp)) {}
    ~ScopeExit() {
        if (armed_) cleanUp_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    void disarm() { armed_ = false; }

  private:
    F cleanUp_;
    bool armed_ = true;
};
}  // namespace

SourceDemuxer::SourceDemuxer(std::string url, std::shared_ptr<OrvOptions> options,
                             const char* queueName, Events& events)
    : url_(std::move(url)),
      options_(std::move(options)),
      events_(events),
      operationQueue_(queueName, 1),
      releaseQueue_(std::string(queueName) + "_release", 1) {
    avformat_network_init();
    installFFmpegLogCallback();
    operationQueue_.setQualityOfService(platform::QualityOfService::userInteractive);
}

SourceDemuxer::~SourceDemuxer() {
    // Normally the close operation has already run (it holds the source until then). A source
    // that was never prepared or shut down still frees its demuxer here.
    closeInput();
}

void SourceDemuxer::bind(std::weak_ptr<SourceDemuxer> self,
                         std::weak_ptr<CodecCapacityDelegate> trackDelegate) {
    self_ = std::move(self);
    trackDelegate_ = std::move(trackDelegate);
}

void SourceDemuxer::fail(ErrorPtr error) {
    {
        std::lock_guard lock(condition_);
        const MESourceState s = state_.load();
        if (s == MESourceState::closed || s == MESourceState::failed) return;
        state_.store(MESourceState::failed);
    }
    condition_.broadcast();  // a paused read loop wakes and ends
    {
        std::lock_guard lock(errorMutex_);
        error_ = error;
    }
    events_.failed(std::move(error));
}

void SourceDemuxer::setState(MESourceState s) {
    std::lock_guard lock(condition_);
    state_.store(s);
}

bool SourceDemuxer::changeState(MESourceState from, MESourceState to) {
    std::lock_guard lock(condition_);
    if (state_.load() != from) return false;
    state_.store(to);
    return true;
}

int SourceDemuxer::interruptCallback(void* opaque) {
    if (!opaque) return 0;
    auto s = static_cast<SourceDemuxer*>(opaque)->state_.load();
    return s == MESourceState::finished || s == MESourceState::closed || s == MESourceState::failed;
}

// --- open ---

void SourceDemuxer::prepare() {
    setState(MESourceState::opening);
    auto op = makeOperation([weak = self_] {
        if (auto self = weak.lock()) {
            nameThread("_open");
            self->openOperation();
        }
    });
    op->setStackSize(mediaStackSize());
    {
        std::lock_guard lock(operationsMutex_);
        openOperation_ = op;
    }
    operationQueue_.addOperation(op);
}

void SourceDemuxer::openOperation() {
    options_->starTime = platform::mediaClockSeconds();
    if (ErrorPtr error = openInput()) {
        fail(std::move(error));
        return;
    }
    tracks_ = SourceTracks::make(formatCtx_, options_, trackDelegate_);
    for (const auto& subtitles : events_.subtitlesMade(formatCtx_, tracks_))
        setStreamEnabled(subtitles->stream(), true);
    wantedStreams_.reset(tracks_);
    if (const auto& video = tracks_.videoAsset) {
        rotation_ = video->rotation();
        std::lock_guard lock(sizeMutex_);
        naturalSize_ = video->naturalSize();
        pictureLayout_ = video->pictureLayout();
    }
    chapters_ = readChapters(formatCtx_);
    events_.tracksMade(tracks_);
    published_.store(true, std::memory_order_release);

    if (!tracks_.video && !tracks_.audio) {
        if (state_.load() == MESourceState::closed) return;
        // Nothing here plays (only subtitles or data, or streams no decoder here reads): a
        // failure the user is told of, not an end of playback, which the player would answer by
        // opening the file again.
        ErrorPtr why = tracks_.videoError ? tracks_.videoError : tracks_.audioError;
        fail(why ? why
                 : makeError(OrvPlayerErrorCode::formatFindStreamInfo, AVERROR_STREAM_NOT_FOUND));
        return;
    }
    if (!changeState(MESourceState::opening, MESourceState::opened)) return;  // shut down
    events_.opened();
    // What was chosen but does not play; the rest does.
    if (tracks_.videoError) events_.trackUnplayable(MediaType::video, tracks_.videoError);
    if (tracks_.audioError) events_.trackUnplayable(MediaType::audio, tracks_.audioError);
    {
        // A seek asked for meanwhile (the player may seek as soon as it hears of the open) has
        // turned the state to seeking: the read loop carries it out first.
        std::lock_guard lock(condition_);
        const MESourceState s = state_.load();
        if (s == MESourceState::opened)
            state_.store(MESourceState::reading);
        else if (s != MESourceState::seeking)
            return;  // shut down meanwhile
    }
    startReading();
}

ErrorPtr SourceDemuxer::openInput() {
    closeInput();  // a second prepare starts afresh
    // Until the input is open and its streams analysed, every way out frees what was made.
    ScopeExit cleanup([this] { closeInput(); });
    formatCtx_ = avformat_alloc_context();
    if (!formatCtx_) return makeError(OrvPlayerErrorCode::formatCreate);
    formatCtx_->interrupt_callback.callback = &SourceDemuxer::interruptCallback;
    formatCtx_->interrupt_callback.opaque = this;

    // Only local files: anything else fails to open rather than leaving the source opening.
    const std::string path = LocalFileInput::pathFromURL(url_);
    int result = AVERROR(EPROTONOSUPPORT);
    if (!path.empty())
        input_ = LocalFileInput::open(
            path, [this] { return interruptCallback(this) != 0; }, result);
    if (!input_) return makeError(OrvPlayerErrorCode::formatOpenInput, result);
    input_->attach(formatCtx_);

    // What the file is, asked first (the demuxer's open would ask the same way): a file surely
    // recognised whose opening then runs out of input was cut short (a download cut before its
    // index), which the failure says with the library's end of file.
    const AVInputFormat* format = nullptr;
    const int score = av_probe_input_buffer2(input_->ioContext(), &format, path.c_str(), formatCtx_,
                                             0, formatCtx_->format_probesize);
    if (score < 0) return makeError(OrvPlayerErrorCode::formatOpenInput, score);
    // A playlist or streaming manifest is a list of other files and addresses, which a local
    // file may not make us read: refused as such rather than left to fail on its first entry.
    if (format && LocalFileInput::isListFormat(format->name))
        return makeError(OrvPlayerErrorCode::formatOpenInput, AVERROR(EPERM));
    AVDictionary* dict = makeAVDictionary(options_->formatContextOptions);
    // On failure this frees the context and clears formatCtx_. A failure is also the end of the
    // input before the demuxer found what it needs (a file cut inside its header).
    result = avformat_open_input(&formatCtx_, path.c_str(), format, &dict);
    av_dict_free(&dict);
    if (result != 0 && score > kSureProbeScore && input_->reachedEnd()) result = AVERROR_EOF;
    if (result != 0) return makeError(OrvPlayerErrorCode::formatOpenInput, result);
    formatCtx_->flags |= AVFMT_FLAG_GENPTS;
    av_format_inject_global_side_data(formatCtx_);
    options_->openTime = platform::mediaClockSeconds();

    result = avformat_find_stream_info(formatCtx_, nullptr);
    if (result < 0) return makeError(OrvPlayerErrorCode::formatFindStreamInfo, result);
    options_->findTime = platform::mediaClockSeconds();
    options_->setFormatName(formatCtx_->iformat ? formatCtx_->iformat->name : "");
    const int64_t micros = formatCtx_->duration > 0 ? formatCtx_->duration : 0;
    duration_ = double(micros / 1'000'000);
    isSeekable_ = formatCtx_->pb && (formatCtx_->pb->seekable & AVIO_SEEKABLE_NORMAL);
    cleanup.disarm();
    return nullptr;
}

void SourceDemuxer::closeInput() {
    // One call for an opened and a merely allocated context alike. Our I/O context is marked as
    // the caller's own, so the demuxer leaves it to the input, freed after it.
    if (formatCtx_) avformat_close_input(&formatCtx_);
    input_.reset();
}

// --- read ---

void SourceDemuxer::startReading() {
    auto op = makeOperation([weak = self_] {
        if (auto self = weak.lock()) {
            nameThread("_read");
            self->readOperation();
        }
    });
    op->setStackSize(mediaStackSize());
    {
        std::lock_guard lock(operationsMutex_);
        if (openOperation_) op->addDependency(openOperation_);
        readOperation_ = op;
    }
    operationQueue_.addOperation(op);
}

void SourceDemuxer::readOperation() {
    if (!tracks()) return;
    for (auto& t : tracks_.pipelines) t->startDecoding();
    for (;;) {
        MESourceState s = state_.load();
        if (s == MESourceState::paused) {
            std::unique_lock lock(condition_);
            condition_.wait([&] { return state_.load() != MESourceState::paused; });
            continue;
        }
        if (s == MESourceState::reading) {
            // A seek right after the end of input finds the state finished and starts a read
            // operation of its own, which starts the decode runs again; were this loop to carry
            // the seek out as well, that operation would run after it had read to the end, and
            // the restarted runs would wait for ever for input that has gone by.
            if (!readOnePacket()) return;
        } else if (s == MESourceState::seeking) {
            performSeekSteps();
        } else {
            return;  // finished, closed, failed
        }
    }
}

bool SourceDemuxer::readOnePacket() {
    wantedStreams_.apply(tracks_);
    auto packet = std::make_shared<Packet>();
    const int result = av_read_frame(formatCtx_, packet->corePacket());
    // Closed, or failed meanwhile on a decoding thread: the read loop ends.
    if (const MESourceState s = state_.load();
        s == MESourceState::closed || s == MESourceState::failed)
        return true;
    if (result == 0) {
        if (packet->corePacket()->size <= 0) return true;
        packet->fill();
        const int index = packet->corePacket()->stream_index;
        noteReadUpTo(*packet->corePacket());
        std::shared_ptr<AssetTrack> asset;
        for (auto& t : tracks_.assets)
            if (streamIndexOf(*t) == index) {
                asset = t;
                break;
            }
        if (!asset || !isStreamEnabled(asset->stream())) return true;
        packet->setAssetTrack(asset);
        if (asset->mediaType() == MediaType::video) {
            OrvOptions::setOnce(options_->readVideoTime, platform::mediaClockSeconds());
            noteReadSinceSeek(*packet, readVideoSinceSeek_);
            if (tracks_.video) tracks_.video->enqueuePacket(std::move(packet));
        } else if (asset->mediaType() == MediaType::audio) {
            OrvOptions::setOnce(options_->readAudioTime, platform::mediaClockSeconds());
            noteReadSinceSeek(*packet, readAudioSinceSeek_);
            if (tracks_.audio) tracks_.audio->enqueuePacket(std::move(packet));
        } else if (asset->mediaType() == MediaType::subtitle) {
            events_.subtitlePacket(*asset, *packet->corePacket());
        }
        return true;
    }
    // A read of the input that failed marks the input as ended too, and the demuxer may answer
    // it with the end of file: the failure the I/O context keeps tells the two apart. What was
    // read and queued still plays out; the failure is told at once as such, never as an end, a
    // file cut short or the start of a loop pass.
    if (const int readError = formatCtx_->pb ? formatCtx_->pb->error : 0;
        readError < 0 && readError != AVERROR_EOF) {
        fail(makeError(OrvPlayerErrorCode::readFrame, readError));
        return true;
    }
    if (result == AVERROR_EOF || (formatCtx_->pb && avio_feof(formatCtx_->pb))) {
        // The input ended well before the duration its container states (not one guessed from
        // the bit rate): the file was cut inside its data. What was read plays; the end is then
        // told as a failure, and no loop pass starts over a cut file.
        const bool cut =
            formatCtx_->duration > 0 &&
            formatCtx_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE &&
            readUpToSeconds_ + kCutToleranceSeconds < double(formatCtx_->duration) / AV_TIME_BASE;
        if (cut) {
            std::lock_guard lock(errorMutex_);
            if (!endedEarly_) endedEarly_ = makeError(OrvPlayerErrorCode::readFrame, AVERROR_EOF);
        }
        auto& pipelines = tracks_.pipelines;
        const bool looping = std::any_of(pipelines.begin(), pipelines.end(),
                                         [](auto& t) { return t->isLoopModel(); });
        if (options_->isLoopPlay && !looping && !cut) {
            for (auto& t : pipelines) t->setLoopModel(true);
            av_seek_frame(formatCtx_, -1, 0, AVSEEK_FLAG_BACKWARD);
        } else {
            for (auto& t : pipelines) t->setEndOfFile(true);
            if (changeState(MESourceState::reading, MESourceState::finished)) return false;
        }
        return true;
    }
    fail(makeError(OrvPlayerErrorCode::readFrame, result));
    return true;
}

void SourceDemuxer::noteReadUpTo(const AVPacket& packet) {
    const AVStream* stream = formatCtx_->streams[packet.stream_index];
    const int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (at == AV_NOPTS_VALUE) return;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const double end =
        double(at - start + std::max<int64_t>(packet.duration, 0)) * av_q2d(stream->time_base);
    readUpToSeconds_ = std::max(readUpToSeconds_, end);
}

void SourceDemuxer::noteReadSinceSeek(const Packet& packet, std::atomic<double>& upTo) {
    const AVPacket* core = packet.corePacket();
    const int64_t at = core->pts != AV_NOPTS_VALUE ? core->pts : core->dts;
    if (at == AV_NOPTS_VALUE || !packet.assetTrack()) return;
    // In the streams' own time, as seek targets are.
    const double end = packet.assetTrack()->timebase().seconds(
        saturatingAdd(at, std::max<int64_t>(core->duration, 0)));
    if (end > upTo.load()) upTo.store(end);
}

double SourceDemuxer::readPastSeekTarget() const {
    if (!tracks()) return 0;
    double upTo = std::numeric_limits<double>::infinity();
    if (tracks_.video) upTo = std::min(upTo, readVideoSinceSeek_.load());
    if (tracks_.audio) upTo = std::min(upTo, readAudioSinceSeek_.load());
    return upTo - lastSeekTarget_.load();
}

void SourceDemuxer::pauseReading() { changeState(MESourceState::reading, MESourceState::paused); }

void SourceDemuxer::resumeReading() {
    if (changeState(MESourceState::paused, MESourceState::reading)) condition_.signal();
}

bool SourceDemuxer::beginNextPass() {
    if (!changeState(MESourceState::finished, MESourceState::reading)) return false;
    for (auto& t : tracks_.pipelines) t->setLoopModel(false);
    return true;
}

// --- seek and stream changes ---

bool SourceDemuxer::acceptsSeek(MESourceState s) {
    return s == MESourceState::opened || s == MESourceState::finished || isReadLoopRunning(s);
}

bool SourceDemuxer::isReadLoopRunning(MESourceState s) {
    return s == MESourceState::reading || s == MESourceState::paused || s == MESourceState::seeking;
}

void SourceDemuxer::select(const std::shared_ptr<AssetTrack>& asset, double seconds) {
    if (asset && tracks() && wantedStreams_.enableOnly(tracks_, asset)) seekStep(seconds, nullptr);
}

void SourceDemuxer::seekStep(double seconds, SeekCompletion completion, FrameStep step) {
    // The tracks are flushed here, at once, so no old picture is shown meanwhile; and before
    // the seek is requested, because once it is the read thread may carry it out, read to the
    // end and mark the end of input, which a flush from here arriving later would undo: the
    // tracks would then wait for ever for input that has already gone by. (Before the read loop
    // has started they hold nothing and do not decode yet: the seek steps flush them.)
    MESourceState current = state_.load();
    if (isReadLoopRunning(current) && tracks())
        for (auto& t : tracks_.pipelines) t->seek(seconds, step);
    bool taken;
    {
        std::lock_guard lock(condition_);
        current = state_.load();
        taken = acceptsSeek(current);
        if (taken) requestSeek_Locked(seconds, std::move(completion), step);
    }
    if (!taken) {
        // Nothing here will carry it out (not open yet, failed, closed). The caller is told at
        // once: a player that turned to seeking for it turns back.
        if (completion) completion(false);
        return;
    }
    if (current == MESourceState::finished) startReading();
}

void SourceDemuxer::releaseDroppedInput() {
    if (!tracks()) return;
    std::vector<std::shared_ptr<void>> dropped;
    for (auto& t : tracks_.pipelines)
        if (auto packets = t->takeDroppedInput()) dropped.push_back(std::move(packets));
    if (dropped.empty()) return;
    // Freed on the release queue's thread, inside the operation: the read thread goes on
    // reading from the new place, and the seek's completion goes out, without waiting for it.
    releaseQueue_.addOperation([dropped = std::move(dropped)]() mutable { dropped.clear(); });
}

void SourceDemuxer::requestSeek_Locked(double seconds, SeekCompletion completion, FrameStep step) {
    seekTarget_ = seconds;
    seekFrameStep_ = step;
    events_.seekRequested_Locked(seconds);
    seekCompletion_ = std::move(completion);
    ++seekGeneration_;
    const MESourceState current = state_.load();
    state_.store(MESourceState::seeking);
    if (current == MESourceState::paused) condition_.broadcast();
}

void SourceDemuxer::performSeekSteps() {
    double seconds;
    uint64_t generation;
    FrameStep step;
    {
        std::lock_guard lock(condition_);
        seconds = seekTarget_;
        generation = seekGeneration_;
        step = seekFrameStep_;
    }
    wantedStreams_.apply(tracks_);  // a selection's seek plays the new stream
    // Saturated: a time far past any end must not overflow the conversion (the read then ends).
    constexpr double kLatestMicroseconds = 9.0e18;
    const auto timestamp = int64_t(std::clamp(seconds * 1'000'000, 0.0, kLatestMicroseconds));
    const int result = av_seek_frame(formatCtx_, -1, timestamp, AVSEEK_FLAG_BACKWARD);
    lastSeekTarget_.store(seconds);
    readVideoSinceSeek_.store(-kNothingRead);
    readAudioSinceSeek_.store(-kNothingRead);
    if (state_.load() == MESourceState::closed) return;
    for (auto& t : tracks_.pipelines) t->seek(seconds, step);
    releaseDroppedInput();
    events_.seekCarriedOut();  // the queues hold nothing from before the seek now
    SeekCompletion completion;
    {
        std::lock_guard lock(condition_);
        // A seek that arrived meanwhile keeps the state seeking and runs next with its own
        // completion; this target is stale.
        if (seekGeneration_ == generation) {
            completion = std::move(seekCompletion_);
            seekCompletion_ = nullptr;
            if (state_.load() == MESourceState::seeking) state_.store(MESourceState::reading);
        }
    }
    if (completion) completion(result >= 0);
}

void SourceDemuxer::switchVideoBitRate(int64_t from, int64_t to) {
    if (tracks()) wantedStreams_.switchVideoBitRate(tracks_, from, to);
}

// --- close ---

void SourceDemuxer::shutdown() {
    {
        std::lock_guard lock(condition_);
        if (state_.load() == MESourceState::closed) return;
        state_.store(MESourceState::closed);
    }
    condition_.broadcast();
    // It holds the source until it has run.
    auto op = makeOperation([self = self_.lock()] {
        nameThread("_close");
        if (self) self->closeOperation();
    });
    {
        std::lock_guard lock(operationsMutex_);
        auto running = readOperation_ ? readOperation_ : openOperation_;
        if (running) {
            running->cancel();
            op->addDependency(running);
        }
        closeOperation_ = op;
    }
    operationQueue_.addOperation(op);
}

void SourceDemuxer::closeOperation() {
    if (tracks())
        for (auto& t : tracks_.pipelines) t->shutdown();
    ObjectPool::shared().removeAll();
    closeInput();
    duration_ = 0;
    {
        std::lock_guard lock(operationsMutex_);
        closeOperation_.reset();
    }
    operationQueue_.cancelAllOperations();
    ObjectPool::shared().removeAll();
#if defined(__GLIBC__)
    // What the source's threads allocated now lies free in their malloc arenas, which keep it: a
    // viewer that opens file after file would grow with every one. Given back here, once per
    // source (a few milliseconds on this thread).
    malloc_trim(0);
#endif
}

}  // namespace zv

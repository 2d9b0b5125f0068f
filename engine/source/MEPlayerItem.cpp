#include "engine/source/MEPlayerItem.h"

#include <algorithm>
#include <cmath>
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
#include "engine/pipeline/AsyncPlayerItemTrack.h"
#include "engine/pipeline/FFPlayerItemTrack.h"
#include "engine/source/LocalFileInput.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DelayedWorkItem.h"
#include "platform/dispatch/ThreadName.h"
#include "platform/dispatch/ThreadStack.h"

namespace zv {

namespace {
// A frame this far behind the clock makes the view drop one more frame per refresh.
constexpr double kLateFrameSeconds = 0.4;
// Just past the snapshot throttle (0.1 s), so a re-check is never suppressed by it.
constexpr double kSnapshotRecheckSeconds = 0.11;
// The longest the sound waits for the first picture after an open or a seek: a video stream that
// never yields a picture (broken, undecodable) must not keep the sound from playing.
constexpr double kFirstPictureWaitSeconds = 5.0;
// Read-ahead is bounded by bytes as well as by duration: 16 MiB is 16-27 s of a 5-8 Mbit/s
// 1080p stream (most of the duration bound) but caps a 50 Mbit/s 4K stream at about 2.7 s
// instead of holding 190 MB of it. Playback that is not yet playable reads on regardless.
constexpr int64_t kMaxQueuedPacketBytes = int64_t(16) << 20;

// The demuxer reads discard settings on the read thread while selection and adaptation change
// them from others: every access of ours is atomic.
void setDiscard(AVStream* st, AVDiscard d) { __atomic_store_n(&st->discard, d, __ATOMIC_RELAXED); }
bool isEnabled(const AVStream* st) {
    return __atomic_load_n(&st->discard, __ATOMIC_RELAXED) == AVDISCARD_DEFAULT;
}

int streamIndexOf(const AssetTrack& t) { return t.stream()->index; }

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
}  // namespace

std::shared_ptr<MEPlayerItem> MEPlayerItem::make(std::string url,
                                                 std::shared_ptr<OrvOptions> options) {
    return std::shared_ptr<MEPlayerItem>(new MEPlayerItem(std::move(url), std::move(options)));
}

MEPlayerItem::MEPlayerItem(std::string url, std::shared_ptr<OrvOptions> options)
    : url_(std::move(url)),
      options_(std::move(options)),
      operationQueue_(kQueueName, 1),
      snapshotQueue_(
          std::make_shared<platform::OperationQueue>(std::string(kQueueName) + "_snapshot", 1)),
      videoMediaTime_(platform::mediaClockSeconds()) {
    avformat_network_init();
    installFFmpegLogCallback();
    operationQueue_.setQualityOfService(platform::QualityOfService::userInteractive);
}

MEPlayerItem::~MEPlayerItem() {
    // Normally the close operation has already run (it holds the item until then). An item that
    // was never prepared or shut down still frees its demuxer here.
    if (formatCtx_) avformat_close_input(&formatCtx_);
}

std::pair<double, double> MEPlayerItem::naturalSize() const {
    std::lock_guard lock(sizeMutex_);
    return naturalSize_;
}

void MEPlayerItem::setDelegate(std::weak_ptr<MEPlayerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<MEPlayerDelegate> MEPlayerItem::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

ErrorPtr MEPlayerItem::error() const {
    std::lock_guard lock(errorMutex_);
    return error_;
}

void MEPlayerItem::setError(ErrorPtr error) {
    {
        std::lock_guard lock(errorMutex_);
        error_ = error;
    }
    if (!error) return;
    setState(MESourceState::failed);
    if (auto d = delegate()) d->sourceFailed(error);
}

void MEPlayerItem::setState(MESourceState s) {
    std::lock_guard lock(condition_);
    state_.store(s);
}

bool MEPlayerItem::changeState(MESourceState from, MESourceState to) {
    std::lock_guard lock(condition_);
    if (state_.load() != from) return false;
    state_.store(to);
    return true;
}

void MEPlayerItem::resumeReading() {
    if (changeState(MESourceState::paused, MESourceState::reading)) condition_.signal();
}

std::vector<std::shared_ptr<TrackProtocol>> MEPlayerItem::assetTracks() const {
    if (!tracksPublished()) return {};
    return {assetTracks_.begin(), assetTracks_.end()};
}

std::shared_ptr<PlayerItemTrackProtocol> MEPlayerItem::videoTrack() const {
    return tracksPublished() ? videoTrack_ : nullptr;
}

std::shared_ptr<PlayerItemTrackProtocol> MEPlayerItem::audioTrack() const {
    return tracksPublished() ? audioTrack_ : nullptr;
}

int MEPlayerItem::interruptCallback(void* opaque) {
    if (!opaque) return 0;
    auto s = static_cast<MEPlayerItem*>(opaque)->state_.load();
    return s == MESourceState::finished || s == MESourceState::closed || s == MESourceState::failed;
}

// --- open ---

void MEPlayerItem::prepare() {
    setState(MESourceState::opening);
    std::weak_ptr<MEPlayerItem> weak = weak_from_this();
    auto op = makeOperation([weak] {
        if (auto self = weak.lock()) {
            nameThread("_open");
            self->openOperation();
        }
    });
    op->setStackSize(
        platform::mediaThreadStackSize(size_t(OrvOptions::decodeThreadStackSize.load())));
    {
        std::lock_guard lock(operationsMutex_);
        openOperation_ = op;
    }
    operationQueue_.addOperation(op);
}

void MEPlayerItem::openOperation() {
    options_->starTime = platform::mediaClockSeconds();
    if (formatCtx_) avformat_close_input(&formatCtx_);
    input_.reset();
    formatCtx_ = avformat_alloc_context();
    if (!formatCtx_) {
        setError(makeError(OrvPlayerErrorCode::formatCreate));
        return;
    }
    formatCtx_->interrupt_callback.callback = &MEPlayerItem::interruptCallback;
    formatCtx_->interrupt_callback.opaque = this;

    // Only local files: anything else fails to open rather than leaving the item opening.
    const std::string path = LocalFileInput::pathFromURL(url_);
    int result = AVERROR(EPROTONOSUPPORT);
    if (!path.empty())
        input_ = LocalFileInput::open(
            path, [this] { return interruptCallback(this) != 0; }, result);
    if (!input_) {
        avformat_free_context(formatCtx_);
        formatCtx_ = nullptr;
        setError(makeError(OrvPlayerErrorCode::formatOpenInput, result));
        return;
    }
    input_->attach(formatCtx_);

    AVDictionary* dict = makeAVDictionary(options_->formatContextOptions);
    result = avformat_open_input(&formatCtx_, path.c_str(), nullptr, &dict);
    av_dict_free(&dict);
    // Also the end of the input before the demuxer found anything (an empty file): nothing was
    // opened. avformat_open_input freed the context on failure; our I/O context is ours to free.
    if (result != 0) {
        input_.reset();
        setError(makeError(OrvPlayerErrorCode::formatOpenInput, result));
        return;
    }
    formatCtx_->flags |= AVFMT_FLAG_GENPTS;
    av_format_inject_global_side_data(formatCtx_);
    options_->openTime = platform::mediaClockSeconds();

    result = avformat_find_stream_info(formatCtx_, nullptr);
    if (result < 0) {
        avformat_close_input(&formatCtx_);
        input_.reset();
        setError(makeError(OrvPlayerErrorCode::formatFindStreamInfo, result));
        return;
    }
    options_->findTime = platform::mediaClockSeconds();
    options_->setFormatName(formatCtx_->iformat ? formatCtx_->iformat->name : "");
    const int64_t micros = formatCtx_->duration > 0 ? formatCtx_->duration : 0;
    duration_ = double(micros / 1'000'000);
    isSeekable_ = formatCtx_->pb && (formatCtx_->pb->seekable & AVIO_SEEKABLE_NORMAL);

    createTracks();
    tracksPublished_.store(true, std::memory_order_release);

    if (videoTrack_ || audioTrack_) {
        if (!changeState(MESourceState::opening, MESourceState::opened))
            return;  // shut down meanwhile
        if (auto d = delegate()) d->sourceOpened();
        {
            // A seek asked for meanwhile (the player may seek as soon as it hears of the open)
            // has turned the state to seeking: the read loop carries it out first.
            std::lock_guard lock(condition_);
            const MESourceState s = state_.load();
            if (s == MESourceState::opened)
                state_.store(MESourceState::reading);
            else if (s != MESourceState::seeking)
                return;  // shut down meanwhile
        }
        startReadOperation();
    } else if (state_.load() != MESourceState::closed) {
        // Nothing here plays (only subtitles or data): a failure the user is told of, not an end
        // of playback, which the player would answer by opening the file again.
        setError(makeError(OrvPlayerErrorCode::formatFindStreamInfo, AVERROR_STREAM_NOT_FOUND));
    }
}

void MEPlayerItem::createTracks() {
    allTracks_.clear();
    videoAudioTracks_.clear();
    capacities_.clear();
    assetTracks_.clear();
    videoTrack_.reset();
    audioTrack_.reset();
    {
        std::lock_guard lock(adaptationMutex_);
        videoAdaptation_.reset();
    }
    for (unsigned i = 0; i < formatCtx_->nb_streams; ++i) {
        AVStream* st = formatCtx_->streams[i];
        setDiscard(st, AVDISCARD_ALL);
        if (auto track = AssetTrack::make(st)) assetTracks_.push_back(std::move(track));
    }
    auto ofType = [&](MediaType type) {
        std::vector<std::shared_ptr<AssetTrack>> out;
        for (auto& t : assetTracks_)
            if (t->mediaType() == type) out.push_back(t);
        return out;
    };
    auto makePipeline = [&](const std::shared_ptr<AssetTrack>& asset, bool sync) {
        std::shared_ptr<PlayerItemTrackProtocol> track;
        if (sync)
            track = std::make_shared<FFPlayerItemTrack>(asset, options_);
        else
            track = std::make_shared<AsyncPlayerItemTrack>(asset, options_);
        track->setDelegate(weak_from_this());
        return track;
    };

    int videoIndex = -1;
    if (!options_->videoDisable) {
        auto videos = ofType(MediaType::video);
        int wanted = -1;
        if (!videos.empty()) {
            std::vector<int64_t> rates;
            for (auto& v : videos) rates.push_back(v->bitRate());
            if (auto idx = options_->wantedVideoTrack(rates); idx && *idx < videos.size())
                wanted = streamIndexOf(*videos[*idx]);
        }
        videoIndex = av_find_best_stream(formatCtx_, AVMEDIA_TYPE_VIDEO, wanted, -1, nullptr, 0);
        for (auto& v : videos) {
            if (streamIndexOf(*v) != videoIndex) continue;
            setDiscard(v->stream(), AVDISCARD_DEFAULT);
            rotation_ = v->rotation();
            {
                std::lock_guard lock(sizeMutex_);
                naturalSize_ = v->naturalSize();
            }
            videoTrack_ = makePipeline(v, options_->syncDecodeVideo);
            videoAudioTracks_.push_back(videoTrack_);
            if (videos.size() >= 2 && options_->videoAdaptable) {
                VideoAdaptationState st;
                for (auto& w : videos) st.bitRates.push_back(w->bitRate());
                std::sort(st.bitRates.begin(), st.bitRates.end());
                st.duration = duration_;
                st.fps = v->nominalFrameRate();
                st.bitRateStates = {{v->bitRate(), platform::mediaClockSeconds()}};
                std::lock_guard lock(adaptationMutex_);
                videoAdaptation_ = std::move(st);
            }
            break;
        }
    }
    if (!options_->audioDisable) {
        auto audios = ofType(MediaType::audio);
        int wanted = -1;
        if (!audios.empty()) {
            std::vector<std::pair<int64_t, std::optional<std::string>>> pairs;
            for (auto& a : audios) pairs.emplace_back(a->bitRate(), a->language());
            if (auto idx = options_->wantedAudioTrack(pairs); idx && *idx < audios.size())
                wanted = streamIndexOf(*audios[*idx]);
        }
        int audioIndex =
            av_find_best_stream(formatCtx_, AVMEDIA_TYPE_AUDIO, wanted, videoIndex, nullptr, 0);
        for (auto& a : audios) {
            if (streamIndexOf(*a) != audioIndex) continue;
            setDiscard(a->stream(), AVDISCARD_DEFAULT);
            audioTrack_ = makePipeline(a, options_->syncDecodeAudio);
            videoAudioTracks_.push_back(audioTrack_);
            isAudioStalled_ = false;
            break;
        }
    }
    allTracks_.insert(allTracks_.end(), videoAudioTracks_.begin(), videoAudioTracks_.end());
    for (auto& t : videoAudioTracks_) capacities_.push_back(t.get());
}

// --- read ---

void MEPlayerItem::startReadOperation() {
    std::weak_ptr<MEPlayerItem> weak = weak_from_this();
    auto op = makeOperation([weak] {
        if (auto self = weak.lock()) {
            nameThread("_read");
            self->readOperation();
        }
    });
    op->setStackSize(
        platform::mediaThreadStackSize(size_t(OrvOptions::decodeThreadStackSize.load())));
    {
        std::lock_guard lock(operationsMutex_);
        if (openOperation_) op->addDependency(openOperation_);
        readOperation_ = op;
    }
    operationQueue_.addOperation(op);
}

void MEPlayerItem::readOperation() {
    if (!tracksPublished()) return;
    for (auto& t : allTracks_) t->startDecoding();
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

bool MEPlayerItem::readOnePacket() {
    auto packet = std::make_shared<Packet>();
    const int result = av_read_frame(formatCtx_, packet->corePacket());
    if (state_.load() == MESourceState::closed) return true;
    if (result == 0) {
        if (packet->corePacket()->size <= 0) return true;
        packet->fill();
        const int index = packet->corePacket()->stream_index;
        std::shared_ptr<AssetTrack> asset;
        for (auto& t : assetTracks_)
            if (streamIndexOf(*t) == index) {
                asset = t;
                break;
            }
        if (!asset || !isEnabled(asset->stream())) return true;
        packet->setAssetTrack(asset);
        if (asset->mediaType() == MediaType::video) {
            OrvOptions::setOnce(options_->readVideoTime, platform::mediaClockSeconds());
            if (videoTrack_) videoTrack_->enqueuePacket(std::move(packet));
        } else if (asset->mediaType() == MediaType::audio) {
            OrvOptions::setOnce(options_->readAudioTime, platform::mediaClockSeconds());
            if (audioTrack_) audioTrack_->enqueuePacket(std::move(packet));
        }
        return true;
    }
    if (result == AVERROR_EOF || (formatCtx_->pb && avio_feof(formatCtx_->pb))) {
        const bool looping = std::any_of(allTracks_.begin(), allTracks_.end(),
                                         [](auto& t) { return t->isLoopModel(); });
        if (options_->isLoopPlay && !looping) {
            for (auto& t : allTracks_) t->setLoopModel(true);
            av_seek_frame(formatCtx_, -1, 0, AVSEEK_FLAG_BACKWARD);
        } else {
            for (auto& t : allTracks_) t->setEndOfFile(true);
            if (changeState(MESourceState::reading, MESourceState::finished)) return false;
        }
        return true;
    }
    setError(makeError(OrvPlayerErrorCode::readFrame, result));
    return true;
}

void MEPlayerItem::performSeekSteps() {
    double time;
    uint64_t generation;
    {
        std::lock_guard lock(condition_);
        time = seekTarget_;
        generation = seekGeneration_;
    }
    const auto timestamp = int64_t(time * 1'000'000);
    const int result = av_seek_frame(formatCtx_, -1, timestamp, AVSEEK_FLAG_BACKWARD);
    if (state_.load() == MESourceState::closed) return;
    for (auto& t : allTracks_) t->seek(time);
    // Again now that the queues hold nothing from before the seek: a picture counts only from here.
    awaitFirstPicture();
    isSeek_ = true;
    SeekCompletion completion;
    {
        std::lock_guard lock(condition_);
        // A seek that arrived meanwhile keeps the state seeking and runs next with its own
        // completion; this target is stale.
        if (seekGeneration_ != generation) return;
        completion = std::move(seekingCompletionHandler_);
        seekingCompletionHandler_ = nullptr;
        if (state_.load() == MESourceState::seeking) state_.store(MESourceState::reading);
    }
    if (completion) completion(result >= 0);
}

void MEPlayerItem::requestSeek_Locked(double time, SeekCompletion completion) {
    seekTarget_ = time;
    // The clock shows the target at once; the outputs move it on from there.
    currentPlaybackTime_ = time;
    audioClock_.reset();
    awaitFirstPicture();
    seekingCompletionHandler_ = std::move(completion);
    ++seekGeneration_;
    const MESourceState current = state_.load();
    state_.store(MESourceState::seeking);
    if (current == MESourceState::paused) condition_.broadcast();
}

bool MEPlayerItem::acceptsSeek(MESourceState s) {
    return s == MESourceState::opened || s == MESourceState::finished || isReadLoopRunning(s);
}

bool MEPlayerItem::isReadLoopRunning(MESourceState s) {
    return s == MESourceState::reading || s == MESourceState::paused || s == MESourceState::seeking;
}

void MEPlayerItem::seek(double time, SeekCompletion completion) {
    // The tracks are flushed here, at once, so no old picture is shown meanwhile; and before
    // the seek is requested, because once it is the read thread may carry it out, read to the
    // end and mark the end of input, which a flush from here arriving later would undo: the
    // tracks would then wait for ever for input that has already gone by. (Before the read loop
    // has started they hold nothing and do not decode yet: the seek steps flush them.)
    MESourceState current = state_.load();
    if (isReadLoopRunning(current) && tracksPublished())
        for (auto& t : allTracks_) t->seek(time);
    bool taken;
    {
        std::lock_guard lock(condition_);
        current = state_.load();
        taken = acceptsSeek(current);
        if (taken) requestSeek_Locked(time, std::move(completion));
    }
    if (!taken) {
        // Nothing here will carry it out (not open yet, failed, closed). The caller hears so at
        // once: a player that turned to seeking for it turns back.
        if (completion) completion(false);
        return;
    }
    if (current == MESourceState::finished) startReadOperation();
    isAudioStalled_ = !audioTrack();
}

void MEPlayerItem::select(const std::shared_ptr<MediaPlayerTrack>& track) {
    auto asset = std::dynamic_pointer_cast<AssetTrack>(track);
    if (!asset || !tracksPublished() ||
        std::find(assetTracks_.begin(), assetTracks_.end(), asset) == assetTracks_.end())
        return;
    {
        std::lock_guard lock(condition_);
        if (state_.load() == MESourceState::closed) return;
        for (auto& t : assetTracks_)
            if (t->mediaType() == asset->mediaType()) setDiscard(t->stream(), AVDISCARD_ALL);
        setDiscard(asset->stream(), AVDISCARD_DEFAULT);
    }
    // Flushed before the seek is requested, as in seek().
    const double time = currentPlaybackTime_.load();
    MESourceState current = state_.load();
    if (isReadLoopRunning(current))
        for (auto& t : allTracks_) t->seek(time);
    {
        std::lock_guard lock(condition_);
        current = state_.load();
        if (acceptsSeek(current)) requestSeek_Locked(time, nullptr);
    }
    if (current == MESourceState::finished) startReadOperation();
    isAudioStalled_ = !audioTrack();
}

// --- close ---

void MEPlayerItem::shutdown() {
    {
        std::lock_guard lock(condition_);
        if (state_.load() == MESourceState::closed) return;
        state_.store(MESourceState::closed);
    }
    condition_.broadcast();
    auto self = shared_from_this();
    auto op = makeOperation([self] {
        nameThread("_close");
        self->closeOperation();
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

void MEPlayerItem::closeOperation() {
    if (tracksPublished())
        for (auto& t : allTracks_) t->shutdown();
    ObjectPool::shared().removeAll();
    if (formatCtx_) avformat_close_input(&formatCtx_);
    input_.reset();
    duration_ = 0;
    {
        std::lock_guard lock(operationsMutex_);
        closeOperation_.reset();
    }
    operationQueue_.cancelAllOperations();
    ObjectPool::shared().removeAll();
#if defined(__GLIBC__)
    // What the item's threads allocated now lies free in their malloc arenas, which keep it: a
    // viewer that opens file after file would grow with every one. Given back here, once per
    // item (a few milliseconds on this thread).
    malloc_trim(0);
#endif
}

// --- render source ---

std::shared_ptr<MEFrame> MEPlayerItem::nextOutputFrame(MediaType type) {
    return nextOutputFrameAt(type, platform::mediaClockSeconds());
}

std::shared_ptr<MEFrame> MEPlayerItem::nextOutputFrameAt(MediaType type, double wall) {
    if (!tracksPublished()) return nullptr;
    if (type != MediaType::video) {
        if (!firstPictureReady(wall)) return nullptr;
        if (isBackground_.load() && videoTrack_) nextOutputFrame(MediaType::video);
        return audioTrack_ ? audioTrack_->nextFrame(nullptr) : nullptr;
    }
    if (!videoTrack_) return nullptr;
    const double delay = options_->audioDelay.load();
    // Between the audio output's reports the clock is read off the line through them, so frames
    // come due on a steady beat rather than in the output's buffer-sized steps.
    double clock = currentPlaybackTime_.load();
    double desired = clock + delay;
    if (isAudioStalled_.load()) {
        const double diff = wall - videoMediaTime_.load();
        if (diff > 0) desired += diff;
    } else if (auto heard = heardAudioClock(wall)) {
        clock = *heard;
        desired = clock + delay;
    }
    // One word of capture keeps the predicate in std::function's own storage: no allocation per
    // refresh on the draw path.
    auto isDue = [desired](const MEFrame& frame) {
        return desired >= frame.seconds();  // NaN compares false: not due
    };
    auto frame = videoTrack_->nextFrame(isDue);
    if (frame && frame->seconds() + kLateFrameSeconds < clock + delay)
        videoTrack_->nextFrame(nullptr);
    return frame;
}

// Start in sync: after an open or a seek the sound waits until the first picture is decoded and
// queued. However long the decoder takes to get there (a cut that starts mid-GOP decodes its
// pre-roll from the key frame first), sound and picture then start together, instead of the
// sound running ahead and the pictures trailing it and being skipped to catch up.
bool MEPlayerItem::firstPictureReady(double wall) {
    if (!awaitingFirstPicture_.load(std::memory_order_acquire)) return true;
    double since = firstPictureWaitSince_.load();
    if (since == 0) {
        firstPictureWaitSince_.compare_exchange_strong(since, wall);
        since = firstPictureWaitSince_.load();
    }
    // While a seek is pending the queues may still hold what came before it.
    if (state_.load() == MESourceState::seeking && wall - since <= kFirstPictureWaitSeconds)
        return false;
    // (A video that has ended gives no picture; trackFinished lets the sound go then.)
    const bool ready = !videoTrack_ || videoTrack_->queuedFrameCount() > 0 ||
                       wall - since > kFirstPictureWaitSeconds;
    if (ready) awaitingFirstPicture_.store(false, std::memory_order_release);
    return ready;
}

void MEPlayerItem::awaitFirstPicture() {
    firstPictureWaitSince_ = 0;
    awaitingFirstPicture_.store(true, std::memory_order_release);
}

std::optional<double> MEPlayerItem::heardAudioClock(double wall) const {
    if (isAudioStalled_.load()) return std::nullopt;
    // A refresh asked about ahead of time reads the clock as it will be then (AudioClock::at).
    auto handedOn = audioClock_.at(wall, platform::mediaClockSeconds());
    if (!handedOn) return std::nullopt;
    return *handedOn - outputLatency_.load();
}

double MEPlayerItem::currentPlaybackTime() const {
    return heardAudioClock(platform::mediaClockSeconds()).value_or(currentPlaybackTime_.load());
}

void MEPlayerItem::setAudioTime(MediaTime time) {
    if (isAudioStalled_.load()) return;
    currentPlaybackTime_ = time.seconds();
    audioClock_.report(time.seconds(), platform::mediaClockSeconds());
}

void MEPlayerItem::setVideoTime(MediaTime time) {
    if (!isAudioStalled_.load()) return;
    currentPlaybackTime_ = time.seconds() - options_->audioDelay.load();
    videoMediaTime_ = platform::mediaClockSeconds();
}

// --- capacity ---

void MEPlayerItem::capacityChanged(PlayerItemTrackProtocol& track) {
    if (!tracksPublished()) return;
    auto snapshot = options_->loadingState(capacities_, isFirst_.load(), isSeek_.load());
    if (!snapshot) {
        if (!lastReportWasPlayable_.load()) scheduleSnapshotRecheck();
        return;
    }
    lastReportWasPlayable_ = snapshot->isPlayable;
    if (auto d = delegate()) d->sourceLoadingChanged(*snapshot);
    if (!snapshot->isPlayable) {
        scheduleSnapshotRecheck();
        resumeReading();
        adaptationStep(track, *snapshot);
        return;
    }
    isFirst_ = false;
    isSeek_ = false;
    const double maxBuffer = options_->maxBufferDuration.load();
    int64_t packetBytes = 0;
    for (const auto* capacity : capacities_) packetBytes += capacity->queuedPacketBytes();
    if (snapshot->loadedTime > maxBuffer || packetBytes > kMaxQueuedPacketBytes) {
        adaptationStep(track, *snapshot);
        changeState(MESourceState::reading, MESourceState::paused);
    } else if (snapshot->loadedTime < maxBuffer * 0.5 && packetBytes < kMaxQueuedPacketBytes / 2) {
        resumeReading();
    }
}

// Snapshots are made on whichever thread changed a queue and are reported without a lock, so a
// stale "not playable" can reach the player after a newer "playable"; and a snapshot suppressed
// by the throttle is only made up for by the next queue change. Once every queue is full and the
// player is waiting to start, no further change comes, and playback would wait for ever. So while
// the last word to the player is "not playable", the verdict is checked again shortly after.
void MEPlayerItem::scheduleSnapshotRecheck() {
    if (trailingCheckPending_.exchange(true)) return;
    std::weak_ptr<MEPlayerItem> weak = weak_from_this();
    platform::DelayedWorkItem::schedule(
        kSnapshotRecheckSeconds,
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            self->trailingCheckPending_ = false;
            const auto s = self->state_.load();
            if (s == MESourceState::closed || s == MESourceState::failed ||
                !self->tracksPublished() || self->videoAudioTracks_.empty())
                return;
            self->capacityChanged(*self->videoAudioTracks_.front());
        },
        snapshotQueue_);
}

void MEPlayerItem::adaptationStep(PlayerItemTrackProtocol& track, const LoadingState& snapshot) {
    if (track.mediaType() != MediaType::video || snapshot.isEndOfFile) return;
    std::optional<std::pair<int64_t, int64_t>> change;
    {
        std::lock_guard lock(adaptationMutex_);
        if (!videoAdaptation_) return;
        videoAdaptation_->loadedCount =
            int64_t(track.queuedPacketCount()) + track.queuedFrameCount();
        videoAdaptation_->currentPlaybackTime = currentPlaybackTime_.load();
        videoAdaptation_->isPlayable = snapshot.isPlayable;
        change = options_->adaptBitRate(*videoAdaptation_);
        if (!change) return;
        videoAdaptation_->bitRateStates.push_back({change->second, platform::mediaClockSeconds()});
    }
    // The switch touches the streams' discard settings only: never the demuxer, which the read
    // thread uses meanwhile and the close operation frees. The audio stays the one chosen at
    // open or by selection.
    const auto [oldRate, newRate] = *change;
    std::shared_ptr<AssetTrack> oldVideo, newVideo;
    for (auto& t : assetTracks_) {
        if (t->mediaType() != MediaType::video) continue;
        if (!oldVideo && t->bitRate() == oldRate) oldVideo = t;
        if (!newVideo && t->bitRate() == newRate) newVideo = t;
    }
    std::lock_guard lock(condition_);
    if (state_.load() == MESourceState::closed) return;
    if (oldVideo) setDiscard(oldVideo->stream(), AVDISCARD_ALL);
    if (newVideo) setDiscard(newVideo->stream(), AVDISCARD_DEFAULT);
}

void MEPlayerItem::trackFinished(PlayerItemTrackProtocol& track) {
    if (!tracksPublished()) return;
    if (track.mediaType() == MediaType::audio) isAudioStalled_ = true;
    // No picture is coming: the sound need not wait for one.
    if (track.mediaType() == MediaType::video) awaitingFirstPicture_.store(false);
    const bool allSatisfy =
        std::all_of(videoAudioTracks_.begin(), videoAudioTracks_.end(), [](auto& t) {
            return t->isEndOfFile() && t->queuedFrameCount() == 0 && t->queuedPacketCount() == 0;
        });
    if (auto d = delegate()) d->sourceFinished(track.mediaType(), allSatisfy);
    if (!allSatisfy || !options_->isLoopPlay) return;
    // The next pass starts only once the read loop has finished this one. A track can report
    // its end from the read thread itself (as the end of input reaches it) before the state says
    // finished; leaving the loop queues alone then keeps the next pass's packets where they
    // are, and the outputs' next request, which reports the end again, starts the pass.
    if (!changeState(MESourceState::finished, MESourceState::reading)) return;
    // The next pass starts the clock again from the top.
    audioClock_.reset();
    isAudioStalled_ = !audioTrack_;
    if (audioTrack_) audioTrack_->setLoopModel(false);
    if (videoTrack_) videoTrack_->setLoopModel(false);
    startReadOperation();
}

}  // namespace zv

/*
 * Holds the playback options and makes the decisions that rest on them: whether enough is buffered
 * to play, and when to change bit rate. A new instance copies the process-wide defaults and fills
 * the option maps, which makeAVDictionary can turn into the library's form. For buffering,
 * loadingState passes the throttle, reduces the tracks to the least buffered values and consults
 * isReady. The throttle stamp is shared between threads, read under a shared lock and written
 * under an exclusive one.
 */
#include "engine/model/OrvOptions.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavutil/dict.h>
}

#include "platform/dispatch/Clock.h"

namespace zv {

std::atomic<LogLevel> OrvOptions::logLevel{LogLevel::warning};
std::atomic<int64_t> OrvOptions::decodeThreadStackSize{32768};
std::atomic<int32_t> OrvOptions::renderSliceMaxFrames{4096};
std::atomic<int64_t> OrvOptions::preferredFramesPerSecond{60};
std::atomic<int32_t> OrvOptions::outputSampleRate{44100};
std::atomic<int32_t> OrvOptions::outputChannelCount{2};

// Built on first use and returned by reference, so a change reaches only the options constructed
// after it.
OrvOptionsDefaults& OrvOptions::classDefaults() {
    static OrvOptionsDefaults defaults;
    return defaults;
}

namespace {
// 0.1 s in host ticks: 100 000 000 ns * den / num, in unsigned 32-bit arithmetic.
uint64_t tenthOfASecondInTicks() {
    // A ratio of 125/3 gives 100 000 000 * 3 / 125 = 2 400 000 ticks. Multiplying before dividing
    // keeps the precision.
    auto ratio = platform::hostTickRatio();
    return uint64_t(uint32_t(uint32_t(100'000'000u) * ratio.denominator / ratio.numerator));
}

// Control characters in a cookie would let it start a header line of its own.
std::string withoutControlCharacters(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // Unsigned, so that the bytes of non-ASCII text compare above 0x20 and are kept.
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7f) out.push_back(char(c));
    return out;
}

// Float-to-integer conversions clamp: the inputs are small in practice, never UB on odd ones.
int64_t truncateToInt64(double v) {
    // Only NaN differs from itself.
    if (!(v == v)) return 0;
    // The bounds lie just inside the 64-bit range (about 9.22e18), so the cast below cannot
    // overflow.
    if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}
}  // namespace

// The caller owns the result and must free it; it is null when no entry was added. Values of other
// types are skipped silently.
AVDictionary* makeAVDictionary(const OptionMap& options) {
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : options) {
        // any_cast matches the exact type only. A bare string literal would be stored as const
        // char* and skipped, hence the explicit std::string and int64_t in the constructor's maps.
        if (auto* i64 = std::any_cast<int64_t>(&value)) {
            av_dict_set_int(&dict, key.c_str(), *i64, 0);
        } else if (auto* i = std::any_cast<int>(&value)) {
            av_dict_set_int(&dict, key.c_str(), *i, 0);
        } else if (auto* s = std::any_cast<std::string>(&value)) {
            av_dict_set(&dict, key.c_str(), s->c_str(), 0);
        }
    }
    return dict;
}

// throttle_ starts at the current tick, so for the first 0.1 s loadingState answers only
// first-open and seek calls.
OrvOptions::OrvOptions()
    : hardwareDecodeH264(classDefaults().hardwareDecodeH264),
      hardwareDecodeH265(classDefaults().hardwareDecodeH265),
      preferredForwardBufferDuration(classDefaults().preferredForwardBufferDuration),
      maxBufferDuration(classDefaults().maxBufferDuration.load()),
      isSecondOpen(classDefaults().isSecondOpen),
      isAccurateSeek(classDefaults().isAccurateSeek.load()),
      isLoopPlay(classDefaults().isLoopPlay.load()),
      isAutoPlay(classDefaults().isAutoPlay),
      isSeekedAutoPlay(classDefaults().isSeekedAutoPlay),
      throttle_(platform::hostClockTicks()),
      throttleDiff_(tenthOfASecondInTicks()) {
    formatContextOptions = {
        {"auto_convert", int64_t(0)},        {"fps_probe_size", int64_t(3)},
        {"reconnect", int64_t(1)},           {"timeout", int64_t(30'000'000)},
        {"rw_timeout", int64_t(30'000'000)}, {"user_agent", std::string("orvplayer")},
    };
    decoderOptions = {{"threads", std::string("auto")}, {"refcounted_frames", std::string("1")}};
}

std::string OrvOptions::formatName() const {
    std::lock_guard lock(formatNameMutex_);
    return formatName_;
}

void OrvOptions::setFormatName(std::string name) {
    std::lock_guard lock(formatNameMutex_);
    formatName_ = std::move(name);
}

// Zero means "not recorded yet": the first non-zero value wins, even between racing threads, and
// later ones are ignored until clearStatistics.
void OrvOptions::setOnce(std::atomic<double>& statistic, double value) {
    double expected = 0;
    statistic.compare_exchange_strong(expected, value);
}

void OrvOptions::clearStatistics() {
    for (auto* s : {&starTime, &openTime, &findTime, &readAudioTime, &readVideoTime,
                    &decodeAudioTime, &decodeVideoTime})
        s->store(0);
}

uint64_t OrvOptions::throttle() const {
    std::shared_lock lock(concurrentQueue_);
    return throttle_;
}

void OrvOptions::setCookies(const std::vector<HTTPCookie>& cookies) {
    avOptions[kHTTPCookiesKey] = cookies;
    std::string header = "Cookie: ";
    for (const auto& cookie : cookies)
        header += withoutControlCharacters(cookie.name) + "=" +
                  withoutControlCharacters(cookie.value) + "; ";
    // Cuts the last "; ", so a=1 and b=2 give "Cookie: a=1; b=2" before the line end.
    header.resize(header.size() - 2);
    header += "\r\n";
    formatContextOptions["headers"] = header;
}

bool OrvOptions::isThrottled() {
    std::shared_lock lock(concurrentQueue_);
    // Read while holding the lock: a tick taken before it could be older than a stamp written
    // meanwhile, and the unsigned difference would wrap to a huge value.
    const uint64_t now = platform::hostClockTicks();
    return now - throttle_ < throttleDiff_;
}

bool OrvOptions::isReady(const CapacityProtocol& track, bool isFirst, bool isSeek) const {
    const int packets = track.queuedPacketCount();
    const int frames = track.queuedFrameCount();
    // All input is in: a track whose output queue is already half full cannot buffer more until
    // playback takes frames, so waiting for its packets to drain would never end (a clip shorter
    // than the forward buffer would never start).
    if (track.isEndOfFile() && (packets == 0 || frames >= (track.frameMaxCount() >> 1)))
        return true;
    // Decoded frames come first: with room for 8, fewer than 4 means not ready, however many
    // packets wait.
    if (frames < (track.frameMaxCount() >> 1)) return false;
    if (syncDecodeVideo && track.mediaType() == MediaType::video) return true;
    if (syncDecodeAudio && track.mediaType() == MediaType::audio) return true;
    // A shortcut for starting and seeking, open to audio, and to video only with isSecondOpen. A
    // first open needs nothing beyond the half-full frame queue; a seek also needs about one
    // second of packets, such as 25 at 25 fps.
    if ((isFirst || isSeek) && (track.mediaType() == MediaType::audio || isSecondOpen)) {
        if (isFirst) return true;
        if (packets >= truncateToInt64(track.fps())) return true;
    }
    // The full rule: at 25 fps and a 3 s forward buffer, packets and frames together must reach
    // 75.
    const float wanted = float(preferredForwardBufferDuration.wrappedValue()) * track.fps();
    return int64_t(packets) + int64_t(frames) >= truncateToInt64(wanted);
}

std::optional<LoadingState> OrvOptions::loadingState(
    const std::vector<const CapacityProtocol*>& capacities, bool isFirst, bool isSeek) {
    if (!isFirst && !isSeek && isThrottled()) return std::nullopt;
    {
        std::unique_lock lock(concurrentQueue_);
        // Stamped only when a snapshot is produced, so refused calls do not prolong the wait.
        throttle_ = platform::hostClockTicks();
    }
    LoadingState state;
    state.isFirst = isFirst;
    state.isSeek = isSeek;
    // True is the neutral start for the ANDs below; with no tracks both flags stay true.
    state.isEndOfFile = true;
    state.isPlayable = true;
    bool first = true;
    for (const auto* c : capacities) {
        const int64_t packets = c->queuedPacketCount();
        const int64_t frames = c->queuedFrameCount();
        // 50 packets and 10 frames at 30 fps count as 2 s.
        const double loaded = (double(packets) + double(frames)) / double(c->fps());
        if (first) {
            state.packetCount = packets;
            state.frameCount = frames;
            state.loadedTime = loaded;
            first = false;
        } else {
            // Each minimum is taken separately, so the three values may come from different
            // tracks.
            state.packetCount = std::min(state.packetCount, packets);
            state.frameCount = std::min(state.frameCount, frames);
            state.loadedTime = std::min(state.loadedTime, loaded);
        }
        state.isEndOfFile = state.isEndOfFile && c->isEndOfFile();
        // Once one track is not ready, isReady is not called for the rest.
        state.isPlayable = state.isPlayable && isReady(*c, isFirst, isSeek);
    }
    state.progress = state.loadedTime * 100 / preferredForwardBufferDuration.wrappedValue();
    return state;
}

std::optional<std::pair<int64_t, int64_t>> OrvOptions::adaptBitRate(
    const VideoAdaptationState& state) {
    if (state.bitRateStates.empty()) return std::nullopt;
    const BitRateState& last = state.bitRateStates.back();
    // Lets the last switch take effect first: with a 30 s maximum buffer, nothing changes for 15 s
    // after it.
    if (!(platform::mediaClockSeconds() - last.time > maxBufferDuration * 0.5)) return std::nullopt;
    auto it = std::find(state.bitRates.begin(), state.bitRates.end(), last.bitRate);
    if (it == state.bitRates.end()) return std::nullopt;
    const size_t index = size_t(it - state.bitRates.begin());
    // Half the maximum buffer in frames: 30 s at 25 fps gives 375.
    const int64_t limit = truncateToInt64(maxBufferDuration * double(state.fps) * 0.5);
    const bool up = state.loadedCount > limit;
    // Both signs must agree: above the limit and playable steps up, at or below it and not
    // playable steps down. Mixed cases keep the current rate.
    if (up != state.isPlayable) return std::nullopt;
    if (up) {
        if (index + 1 == state.bitRates.size()) return std::nullopt;
        // The pair is (current, next). Moves go one neighbour at a time, so bitRates must be in
        // ascending order for this to be a higher rate.
        return std::pair{last.bitRate, state.bitRates[index + 1]};
    }
    if (index == 0) return std::nullopt;
    return std::pair{last.bitRate, state.bitRates[index - 1]};
}

std::optional<size_t> OrvOptions::wantedVideoTrack(const std::vector<int64_t>&) {
    return std::nullopt;
}

std::optional<size_t> OrvOptions::wantedAudioTrack(
    const std::vector<std::pair<int64_t, std::optional<std::string>>>&) {
    return std::nullopt;
}

int OrvOptions::videoFrameMaxCount(float) { return 8; }

int OrvOptions::audioFrameMaxCount(float) { return 16; }

std::optional<std::pair<double, double>> OrvOptions::displayAspectRatio(std::pair<double, double>,
                                                                        std::pair<double, double>) {
    return std::nullopt;
}

bool OrvOptions::usesDisplayLayer() { return display == DisplayEnum::plane; }

}  // namespace zv

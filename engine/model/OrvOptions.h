#pragma once
// The per-playback options shared by the player, media source, pipelines, decoders and video
// view, with the class-wide defaults new instances copy and the engine-wide settings.
//
// Threads: the host writes most fields before prepare; after that they are read from the open,
// read and decode threads and the output callbacks. Fields that a host may still change during
// playback (loop, delay, display, accurate seek) and the statistics written by the engine's
// threads are atomic; `formatName` is guarded; `throttle` is guarded by `concurrentQueue_`
// (shared for reads, exclusive for the write).
#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/CapacityProtocol.h"
#include "engine/model/LogLevel.h"
#include "engine/model/MediaStates.h"
#include "engine/model/OrvObservable.h"

struct AVDictionary;

namespace zv {

enum class DisplayEnum { plane, vr, vrBox };

// Text keys to values handed to the media libraries: 64-bit or plain integers become integer
// entries, texts text entries; other types are skipped.
using OptionMap = std::map<std::string, std::any>;
AVDictionary* makeAVDictionary(const OptionMap& options);

struct HTTPCookie {
    std::string name;
    std::string value;
};

struct BitRateState {
    int64_t bitRate = 0;
    double time = 0;  // media clock seconds when that bit rate was chosen
};

struct VideoAdaptationState {
    std::vector<int64_t> bitRates;  // ascending
    double duration = 0;
    float fps = 0;
    std::vector<BitRateState> bitRateStates;  // the last is the current one
    double currentPlaybackTime = 0;
    bool isPlayable = false;
    int64_t loadedCount = 0;
};

// Written by the application, read whenever an OrvOptions is constructed.
struct OrvOptionsDefaults {
    std::atomic<bool> hardwareDecodeH264{true};
    std::atomic<bool> hardwareDecodeH265{true};
    std::atomic<double> preferredForwardBufferDuration{3.0};
    std::atomic<double> maxBufferDuration{30.0};
    std::atomic<bool> isSecondOpen{false};
    std::atomic<bool> isAccurateSeek{true};
    std::atomic<bool> isLoopPlay{false};
    std::atomic<bool> isAutoPlay{false};
    std::atomic<bool> isSeekedAutoPlay{true};
};

class OrvOptions {
  public:
    // Class-wide defaults.
    static OrvOptionsDefaults& classDefaults();

    // Engine-wide settings, each read where it is used.
    static std::atomic<LogLevel> logLevel;
    // Requested stack of the open, read and decode threads. Media threads get at least
    // platform::kMediaThreadMinStackBytes whatever this says (see OperationQueue).
    static std::atomic<int64_t> decodeThreadStackSize;
    static std::atomic<int32_t> renderSliceMaxFrames;
    static std::atomic<int64_t> preferredFramesPerSecond;
    static std::atomic<int32_t> outputSampleRate;
    static std::atomic<int32_t> outputChannelCount;

    OrvOptions();
    virtual ~OrvOptions() = default;
    OrvOptions(const OrvOptions&) = delete;
    OrvOptions& operator=(const OrvOptions&) = delete;

    // --- stored fields ---
    bool hardwareDecodeH264;
    bool hardwareDecodeH265;
    OrvObservable<double> preferredForwardBufferDuration;
    std::atomic<double> maxBufferDuration;
    bool isSecondOpen;
    std::atomic<bool> isAccurateSeek;
    std::atomic<bool> isLoopPlay;
    bool isAutoPlay;
    bool isSeekedAutoPlay;
    bool cache = false;
    std::atomic<DisplayEnum> display{DisplayEnum::plane};
    // Whether the sphere models give each eye its half of a stereo picture ("VR", "VR box") or
    // draw the whole picture ("360°"). Written: the host, the player at open; read: the view.
    std::atomic<bool> stereoPerEye{false};
    // While true the player chooses `display` and `stereoPerEye` from the film when it opens;
    // the user's choice of a display mode clears it. Written: host, layer; read: the player.
    std::atomic<bool> displayFromFilm{true};
    std::atomic<double> audioDelay{0};
    // Seconds the subtitles come later (negative: earlier) than the pictures; written by the
    // host (main), read by the video view at each picture.
    std::atomic<double> subtitleDelay{0};
    bool videoDisable = false;
    bool audioDisable = false;
    bool subtitleDisable = false;
    // Subtitle files offered beside the film's own streams and the files next to it; set before
    // prepare (the open reads them).
    std::vector<std::string> subtitleFiles;
    // Bytes each subtitle stream of the film keeps of what was read (a bitmap stream its packets,
    // a text stream its events); beyond it what lies farthest from the playback position goes.
    // 16 MiB hold the packets of a whole film's Blu-ray track or more. Set before prepare.
    static constexpr size_t kSubtitleKeptBytesPerStream = size_t(16) << 20;
    size_t subtitleKeptBytesPerStream = kSubtitleKeptBytesPerStream;
    // The languages an audio track is preferred in, as a track's language may say them (codes
    // and names); set before prepare. MeOptions::wantedAudioTrack takes the first that matches.
    std::vector<std::string> preferredAudioLanguages;
    // The audio track at this place among the film's audio tracks, before any language: a host
    // that opens the same file again (a restart after its end) keeps the track the user had.
    // Set before prepare.
    std::optional<size_t> wantedAudioIndex;
    // The subtitles shown at open when a host carries the user's choice over (the same file
    // opened again, the next file of a list), in place of the film's own choice (a forced or
    // default-marked stream, a file asked for). Set before prepare.
    struct WantedSubtitles {
        bool off = false;                    // none shown
        std::optional<size_t> index;         // the track at this place among the subtitle tracks
        std::vector<std::string> languages;  // else the first playable track in one of these
    };
    std::optional<WantedSubtitles> wantedSubtitles;
    bool asynchronousDecompression = false;
    bool videoAdaptable = true;
    bool syncDecodeAudio = false;
    bool syncDecodeVideo = false;
    OptionMap avOptions;
    OptionMap formatContextOptions;
    OptionMap decoderOptions;
    // Small pictures (SoftwareDecode::kOneThreadPixels) decode on one thread, whatever
    // decoderOptions' "threads" says: set by the application, which asks for a thread a core.
    bool smallPicturesOnOneThread = false;
    uint8_t lowres = 0;

    std::string formatName() const;
    void setFormatName(std::string name);

    // Timing statistics: instants of the media clock in seconds, 0 until reached.
    std::atomic<double> starTime{0};
    std::atomic<double> openTime{0};
    std::atomic<double> findTime{0};
    std::atomic<double> readAudioTime{0};
    std::atomic<double> readVideoTime{0};
    std::atomic<double> decodeAudioTime{0};
    std::atomic<double> decodeVideoTime{0};
    // Writes a first-reached statistic only while it is still 0.
    static void setOnce(std::atomic<double>& statistic, double value);
    void clearStatistics();

    uint64_t throttle() const;
    uint64_t throttleDiff() const { return throttleDiff_; }

    // --- overridable decisions ---
    virtual void setCookies(const std::vector<HTTPCookie>& cookies);
    virtual std::optional<LoadingState> loadingState(
        const std::vector<const CapacityProtocol*>& capacities, bool isFirst, bool isSeek);
    virtual bool isThrottled();
    virtual std::optional<std::pair<int64_t, int64_t>> adaptBitRate(
        const VideoAdaptationState& state);
    virtual std::optional<size_t> wantedVideoTrack(const std::vector<int64_t>& bitRates);
    virtual std::optional<size_t> wantedAudioTrack(
        const std::vector<std::pair<int64_t, std::optional<std::string>>>& tracks);
    virtual int videoFrameMaxCount(float fps);
    virtual int audioFrameMaxCount(float fps);
    virtual std::optional<std::pair<double, double>> displayAspectRatio(
        std::pair<double, double> size, std::pair<double, double> pixelAspect);
    virtual bool usesDisplayLayer();

    // Key under which setCookies stores the cookie list for the system-framework player.
    static constexpr const char* kHTTPCookiesKey = "AVURLAssetHTTPCookiesKey";

  private:
    bool isReady(const CapacityProtocol& track, bool isFirst, bool isSeek) const;

    mutable std::mutex formatNameMutex_;  // guards formatName_ (open thread writes, host reads)
    std::string formatName_;
    mutable std::shared_mutex concurrentQueue_;  // guards throttle_
    uint64_t throttle_;
    uint64_t throttleDiff_;
};

}  // namespace zv

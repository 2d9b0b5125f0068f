#include "engine/decode/AssetTrack.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
}

#include "engine/convert/PixelFormatTables.h"
#include "engine/model/LocalizedStrings.h"
#include "engine/model/OrvOptions.h"

namespace zv {

namespace {

// Frame rates used when a stream says nothing about its timing.
constexpr float kDefaultAudioFrameRate = 44;
constexpr float kDefaultVideoFrameRate = 24;
// Time base for streams without one: fine enough for any video frame rate.
constexpr int32_t kFallbackVideoTimebaseDen = 25000;

// The tag's value, or null when it is absent. The text belongs to the stream's dictionary, so
// callers must not free it or keep it past a change to the metadata.
const char* metadata(const AVStream* stream, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(stream->metadata, key, nullptr, 0);
    return entry ? entry->value : nullptr;
}

// A whole base-10 signed 64-bit number, or nothing.
std::optional<int64_t> parseInt64(const char* text) {
    if (!text || !*text) return std::nullopt;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // error would otherwise reject a good number. The check on end refuses trailing text: "128000"
    // parses, "128k" does not.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') return std::nullopt;
    return int64_t(value);
}

// BPS is looked at only when there is no variant_bitrate tag. A tag that does not parse leads
// straight to the codec parameters' value.
int64_t bitRateOf(const AVStream* stream) {
    if (const char* v = metadata(stream, "variant_bitrate")) {
        if (auto parsed = parseInt64(v)) return *parsed;
    } else if (const char* bps = metadata(stream, "BPS")) {
        if (auto parsed = parseInt64(bps)) return *parsed;
    }
    return stream->codecpar->bit_rate;
}

// Degrees clockwise, the opposite sign of what libavutil reports: a matrix read as -90 gives 90.
// The matrix decides the angle; the rotate tag alone turns nothing, but a tag of exactly "0"
// cancels the matrix.
double rotationOf(AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    const char* rotate = metadata(stream, "rotate");
    if (rotate && std::string(rotate) == "0") return 0;
    double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A degenerate matrix has no angle; show the picture unrotated rather than at NaN degrees.
    if (!std::isfinite(counterClockwise) || counterClockwise == 0) return 0;
    return -counterClockwise;
}

std::pair<double, double> naturalSizeOf(const AVCodecParameters* par) {
    double width = par->width;
    double height = par->height;
    AVRational sar = par->sample_aspect_ratio;
    // Keeps the width and corrects the height for non-square pixels: 720x576 at 16:15 gives 576 *
    // 15 / 16 = 540, so 720x540. An unknown ratio leaves the coded size as it is.
    if (sar.num >= 1 && sar.den >= 1) height = std::trunc(height * sar.den / sar.num);
    return {width, height};
}

// The most pictures a second a video stream is taken to have: what a file says beyond it (a
// bogus rate, a length of almost nothing) would make readiness wait for that many seconds' worth
// of packets, and the read take in the whole file meanwhile.
constexpr double kMostVideoFramesPerSecond = 1000;

float frameRateOf(AVStream* stream, MediaType type, Timebase tb) {
    const auto bounded = [type](double rate) {
        return float(type == MediaType::video ? std::min(rate, kMostVideoFramesPerSecond) : rate);
    };
    if (stream->duration >= 1 && stream->nb_frames >= 1 && stream->duration != stream->nb_frames) {
        double seconds = double(stream->duration) * tb.num / tb.den;
        if (seconds > 0) return bounded(double(stream->nb_frames) / seconds);
    }
    AVRational guess = av_guess_frame_rate(nullptr, stream, nullptr);
    if (guess.num > 0 && guess.den > 0) return bounded(double(guess.num) / guess.den);
    return type == MediaType::audio ? kDefaultAudioFrameRate : kDefaultVideoFrameRate;
}

PictureLayout pictureLayoutOf(const AVStream* stream) {
    PictureLayout layout;
    size_t size = 0;
    if (const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_SPHERICAL, &size);
        data && size >= sizeof(AVSphericalMapping)) {
        const auto* mapping = reinterpret_cast<const AVSphericalMapping*>(data);
        // Tiled equirectangular pictures are cut differently; only the plain one is drawn.
        if (mapping->projection == AV_SPHERICAL_EQUIRECTANGULAR)
            layout.projection = Projection::equirectangular;
    }
    // The same size variable is refilled for this lookup. Data shorter than the struct is ignored,
    // and stereo types other than the two below leave the layout's default.
    if (const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_STEREO3D, &size);
        data && size >= sizeof(AVStereo3D)) {
        const auto* stereo = reinterpret_cast<const AVStereo3D*>(data);
        if (stereo->type == AV_STEREO3D_TOPBOTTOM)
            layout.stereo = StereoLayout::topBottom;
        else if (stereo->type == AV_STEREO3D_SIDEBYSIDE)
            layout.stereo = StereoLayout::sideBySide;
    }
    return layout;
}

}  // namespace

// Returns null for a missing stream, missing codec parameters or any other stream type, such as
// data or attachments, so callers must check the result.
std::shared_ptr<AssetTrack> AssetTrack::make(AVStream* stream) {
    if (!stream || !stream->codecpar) return nullptr;
    switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            return std::shared_ptr<AssetTrack>(new AssetTrack(stream, MediaType::video));
        case AVMEDIA_TYPE_AUDIO:
            return std::shared_ptr<AssetTrack>(new AssetTrack(stream, MediaType::audio));
        case AVMEDIA_TYPE_SUBTITLE:
            return std::shared_ptr<AssetTrack>(new AssetTrack(stream, MediaType::subtitle));
        default:
            return nullptr;
    }
}

AssetTrack::AssetTrack(AVStream* stream, MediaType type) : stream_(stream), mediaType_(type) {
    const AVCodecParameters* par = stream->codecpar;
    bitRate_ = bitRateOf(stream);
    // Only pictures have a pixel format; an audio sample format number is not one.
    if (type == MediaType::video) {
        if (const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(par->format)))
            bitDepth_ = desc->comp[0].depth;
    }
    colorPrimaries_ = colorPrimariesName(par->color_primaries);
    transferFunction_ = transferFunctionName(par->color_trc);
    yCbCrMatrix_ = yCbCrMatrixName(par->color_space);
    codecType_ = par->codec_tag;
    if (stream->time_base.num >= 1 && stream->time_base.den >= 1) {
        timebase_ = {stream->time_base.num, stream->time_base.den};
    } else {
        // Audio falls back to one tick per output sample; video and subtitles both get 1/25000 s.
        timebase_ = {1, type == MediaType::audio ? OrvOptions::outputSampleRate.load()
                                                 : kFallbackVideoTimebaseDen};
    }
    rotation_ = rotationOf(stream);
    if (type == MediaType::video) pictureLayout_ = pictureLayoutOf(stream);
    naturalSize_ = naturalSizeOf(par);
    // Must follow the time base set-up above, since the stream's duration is counted in those
    // ticks.
    nominalFrameRate_ = frameRateOf(stream, type, timebase_);
    if (const char* lang = metadata(stream, "language"))
        language_ = LocalizedStrings::localized(lang);
    // The name comes from the title, else the localized language, else the type, so the language
    // has to be set before this point.
    if (const char* title = metadata(stream, "title")) {
        name_ = title;
    } else if (language_) {
        name_ = *language_;
    } else if (type == MediaType::subtitle) {
        name_ = LocalizedStrings::localized("built-in subtitles");
    } else {
        name_ = mediaTypeIdentifier(type);
    }
}

// Only the default discard level counts as enabled; every other level, even AVDISCARD_NONE, reads
// as disabled. The value is read from the stream each time, so later changes to it show up here.
bool AssetTrack::isEnabled() const { return stream_->discard == AVDISCARD_DEFAULT; }

}  // namespace zv

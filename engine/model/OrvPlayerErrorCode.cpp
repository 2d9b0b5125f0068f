/*
 * Turns the engine's numeric error codes into enumerators, fixed texts and shareable error
 * objects. Both makeError overloads end in the same construction: the one taking a library result
 * first wraps that number and its text in an inner error, then passes it on as the underlying
 * error of the outer one. A caller thus reads the failed step from the outer error and the
 * library's reason from the inner one.
 */
#include "engine/model/OrvPlayerErrorCode.h"

extern "C" {
#include <libavutil/error.h>
}

namespace zv {

std::optional<OrvPlayerErrorCode> orvPlayerErrorCode(int value) {
    // The range check relies on the enumerators running without gaps from 0 and on
    // subtitleFormatUnSupport being the last: 18 converts, while -1 and 19 give nullopt. A code
    // added behind it must take its place here.
    if (value < 0 || value > int(OrvPlayerErrorCode::subtitleFormatUnSupport)) return std::nullopt;
    return OrvPlayerErrorCode(value);
}

const char* description(OrvPlayerErrorCode code) {
    switch (code) {
        case OrvPlayerErrorCode::formatCreate:
            return "avformat_alloc_context return nil";
        case OrvPlayerErrorCode::formatOpenInput:
            return "avformat can't open input";
        case OrvPlayerErrorCode::formatFindStreamInfo:
            return "avformat_find_stream_info return nil";
        case OrvPlayerErrorCode::codecContextCreate:
            return "avcodec_alloc_context3 return nil";
        case OrvPlayerErrorCode::codecContextSetParam:
            return "avcodec can't set parameters to context";
        case OrvPlayerErrorCode::codesContextOpen:
            return "codesContext can't Open";
        case OrvPlayerErrorCode::codecVideoReceiveFrame:
            return "avcodec can't receive video frame";
        case OrvPlayerErrorCode::codecAudioReceiveFrame:
            return "avcodec can't receive audio frame";
        case OrvPlayerErrorCode::auidoSwrInit:
            return "swr_init swrContext fail";
        case OrvPlayerErrorCode::codecSubtitleSendPacket:
            return "avcodec can't decode subtitle";
        case OrvPlayerErrorCode::videoTracksUnplayable:
            return "VideoTracks are not even playable.";
        case OrvPlayerErrorCode::subtitleUnEncoding:
            return "Subtitle encoding format is not supported.";
        case OrvPlayerErrorCode::subtitleUnParse:
            return "Subtitle parsing error";
        case OrvPlayerErrorCode::subtitleFormatUnSupport:
            return "Current subtitle format is not supported";
        // Spelled out instead of a default label, so a compiler that checks enum switches can
        // point at a newly added code that has no text.
        case OrvPlayerErrorCode::unknown:
        case OrvPlayerErrorCode::readFrame:
        case OrvPlayerErrorCode::codecContextFindDecoder:
        case OrvPlayerErrorCode::codecVideoSendPacket:
        case OrvPlayerErrorCode::codecAudioSendPacket:
            return "unknown";
    }
    // Reached only when an integer outside the enumerators was cast to the type.
    return "unknown";
}

ErrorPtr makeError(OrvPlayerErrorCode code, platform::Error::UserInfo userInfo) {
    // Replaces any description the caller put in; its other entries are kept.
    userInfo[platform::Error::kLocalizedDescriptionKey] = std::string(description(code));
    return std::make_shared<platform::Error>(kOrvPlayerErrorDomain, int64_t(code),
                                             std::move(userInfo));
}

ErrorPtr makeError(OrvPlayerErrorCode code, int32_t result) {
    char buf[512] = {0};
    // The result can go unchecked: for a number it doesn't know, av_strerror still writes a
    // generic text.
    av_strerror(result, buf, sizeof(buf));
    auto underlying = std::make_shared<const platform::Error>(
        kFFmpegErrorDomain, int64_t(result),
        platform::Error::UserInfo{{platform::Error::kLocalizedDescriptionKey, std::string(buf)}});
    return makeError(code, platform::Error::UserInfo{
                               {platform::Error::kUnderlyingErrorKey, ErrorPtr(underlying)}});
}

}  // namespace zv

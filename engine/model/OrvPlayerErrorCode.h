#pragma once
// The engine's error codes and the error objects built from them: domain "OrvPlayerErrorDomain",
// the code's value, its fixed text as description, and a media-library failure attached as the
// underlying error in domain "FFmpegDomain".
#include <cstdint>
#include <optional>

#include "platform/dispatch/Error.h"

namespace zv {

enum class OrvPlayerErrorCode : int {
    unknown = 0,
    formatCreate,
    formatOpenInput,
    formatFindStreamInfo,
    readFrame,
    codecContextCreate,
    codecContextSetParam,
    codecContextFindDecoder,
    codesContextOpen,
    codecVideoSendPacket,
    codecAudioSendPacket,
    codecVideoReceiveFrame,
    codecAudioReceiveFrame,
    auidoSwrInit,
    codecSubtitleSendPacket,
    videoTracksUnplayable,
    subtitleUnEncoding,
    subtitleUnParse,
    subtitleFormatUnSupport,
};

inline constexpr const char* kOrvPlayerErrorDomain = "OrvPlayerErrorDomain";
inline constexpr const char* kFFmpegErrorDomain = "FFmpegDomain";

std::optional<OrvPlayerErrorCode> orvPlayerErrorCode(int value);
const char* description(OrvPlayerErrorCode code);

using ErrorPtr = std::shared_ptr<const platform::Error>;

ErrorPtr makeError(OrvPlayerErrorCode code, platform::Error::UserInfo userInfo = {});
// The library's text for `result` is reachable through the underlying error.
ErrorPtr makeError(OrvPlayerErrorCode code, int32_t result);

}  // namespace zv

/*
 * Decides whether a video stream can go to the platform's hardware decoder and, if so, opens a
 * session for it. Checks on codec, options, pixel format, configuration record and picture size
 * come first, and the backend is asked for a session only once they pass. Each refusal returns a
 * null session with a reason, which DecoderFactory keeps when it falls back to software. A stream
 * with 3-byte NAL lengths gets a record that announces 4-byte ones, so its samples have to pass
 * through convertNALSize to match what the session was told.
 */
#include "engine/decode/DecompressionSession.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/convert/PixelFormatTables.h"
#include "engine/model/LogLevel.h"
#include "engine/model/OrvOptions.h"

namespace zv {

namespace {

// Configuration-record version byte of avcC and hvcC.
constexpr uint8_t kConfigurationVersion = 1;
// Shorter records cannot hold the length-size field.
constexpr int kMinimumRecordSize = 7;
// avcC keeps lengthSizeMinusOne in the low two bits of byte 4 (0xFE with its reserved bits set
// means 3-byte lengths), hvcC in the low two bits of byte 21 (its other bits say other things).
constexpr size_t kAvcLengthSizeByte = 4;
constexpr size_t kHevcLengthSizeByte = 21;
constexpr uint8_t kLengthSizeMask = 0x03;
constexpr uint8_t kThreeByteLengths = 0x02;  // lengthSizeMinusOne
constexpr uint8_t kFourByteLengths = 0x03;

}  // namespace

// The session must not be null: the destructor and decompressionSession() dereference it
// unchecked. make() guarantees this by returning early when the backend creates none.
DecompressionSession::DecompressionSession(
    bool isConvertNALSize, platform::VideoFormatDescription formatDescription,
    std::unique_ptr<platform::VideoDecompressionSession> session)
    : isConvertNALSize_(isConvertNALSize),
      formatDescription_(std::move(formatDescription)),
      decompressionSession_(std::move(session)) {}

DecompressionSession::~DecompressionSession() {
    // The wait comes first so that no picture is still in flight when the session is invalidated.
    decompressionSession_->waitForAsynchronousFrames();
    decompressionSession_->invalidate();
}

DecompressionSession::MakeResult DecompressionSession::make(
    const AVCodecParameters* codecpar, const OrvOptions& options,
    const std::shared_ptr<platform::VideoDecoderBackend>& backend) {
    if (!codecpar || !backend) return {nullptr, "no hardware decoder"};
    // Probing devices that are not there makes FFmpeg complain; the engine's filter keeps quiet.
    installFFmpegLogCallback();
    uint32_t codecType = 0;
    std::string key;
    if (codecpar->codec_id == AV_CODEC_ID_HEVC) {
        if (!options.hardwareDecodeH265) return {nullptr, "hardware decoding of HEVC is off"};
        // Only HEVC is asked about up front; for H.264 a missing decoder shows up as a failed
        // createSession below.
        if (!backend->isHardwareDecodeSupported(platform::kVideoCodecTypeHEVC))
            return {nullptr, "no hardware HEVC decoder"};
        codecType = platform::kVideoCodecTypeHEVC;
        key = "hvcC";
    } else if (codecpar->codec_id == AV_CODEC_ID_H264) {
        if (!options.hardwareDecodeH264) return {nullptr, "hardware decoding of H.264 is off"};
        codecType = platform::kVideoCodecTypeH264;
        key = "avcC";
    } else {
        return {nullptr, "codec has no hardware decoder"};
    }

    const auto pixelFormat = platformPixelFormat(AVPixelFormat(codecpar->format));
    if (!pixelFormat) return {nullptr, "pixel format has no platform format"};

    // The size is tested before byte 0 is read. Extradata that does not start with the version
    // byte, such as Annex B start codes (first byte 0), is refused here.
    if (!codecpar->extradata || codecpar->extradata_size < kMinimumRecordSize ||
        codecpar->extradata[0] != kConfigurationVersion)
        return {nullptr, "no decoder configuration record"};

    platform::VideoFormatDescription format;
    format.codecType = codecType;
    format.width = codecpar->width;
    format.height = codecpar->height;
    format.configurationKey = key;
    format.configurationRecord.assign(codecpar->extradata,
                                      codecpar->extradata + codecpar->extradata_size);
    const size_t lengthByte =
        codecType == platform::kVideoCodecTypeHEVC ? kHevcLengthSizeByte : kAvcLengthSizeByte;
    bool isConvertNALSize = false;
    // The size test matters for HEVC: a record of 7 to 21 bytes passes the minimum above but has
    // no byte 21.
    if (format.configurationRecord.size() > lengthByte &&
        (format.configurationRecord[lengthByte] & kLengthSizeMask) == kThreeByteLengths) {
        isConvertNALSize = true;
        // Setting both low bits turns 2 into 3 and keeps the upper six, so 0xFE becomes 0xFF.
        format.configurationRecord[lengthByte] |= kFourByteLengths;
    }
    format.fullRangeVideo = codecpar->color_range == AVCOL_RANGE_JPEG;
    const AVRational sar = codecpar->sample_aspect_ratio;
    // An unset ratio such as 0/1 leaves the aspect undeclared instead of passing on a zero.
    if (sar.num > 0 && sar.den > 0) {
        format.pixelAspectHorizontal = sar.num;
        format.pixelAspectVertical = sar.den;
        format.declaresPixelAspect = true;
    }
    format.colorPrimaries = colorPrimariesName(codecpar->color_primaries);
    format.transferFunction = transferFunctionName(codecpar->color_trc);
    format.yCbCrMatrix = yCbCrMatrixName(codecpar->color_space);
    if (format.width <= 0 || format.height <= 0) return {nullptr, "no picture size"};

    platform::DestinationImageAttributes attributes;
    attributes.pixelFormat = *pixelFormat;
    attributes.gpuCompatible = true;
    auto created = backend->createSession(format, attributes);
    if (!created.session)
        return {nullptr, created.reason.empty() ? "no hardware session" : created.reason};
    // The constructor is private, so std::make_shared cannot reach it.
    return {std::shared_ptr<DecompressionSession>(new DecompressionSession(
                isConvertNALSize, std::move(format), std::move(created.session))),
            {}};
}

std::vector<uint8_t> DecompressionSession::convertNALSize(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    if (!data) return out;
    // One extra byte per NAL unit; a unit is rarely shorter than a few dozen bytes.
    out.reserve(size + size / 16 + 8);
    size_t at = 0;
    // Each pass needs a whole 3-byte prefix, so one or two stray bytes at the end are dropped. For
    // example, 00 00 02 65 88 becomes 00 00 00 02 65 88.
    while (at + 3 <= size) {
        size_t length = (size_t(data[at]) << 16) | (size_t(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        // Comparing with the remainder, which cannot underflow here, keeps the insert in bounds: a
        // length of 5 with 2 bytes left becomes 2, and the new prefix says 2 as well.
        if (length > size - at) length = size - at;
        out.push_back(uint8_t(length >> 24));
        out.push_back(uint8_t(length >> 16));
        out.push_back(uint8_t(length >> 8));
        out.push_back(uint8_t(length));
        out.insert(out.end(), data + at, data + at + length);
        at += length;
    }
    return out;
}

std::shared_ptr<DecompressionSession> makeDecompressionSession(const AVCodecParameters* codecpar,
                                                               const OrvOptions& options) {
    // The refusal reason is dropped here; a caller that reports it needs make() itself.
    return DecompressionSession::make(codecpar, options, platform::defaultVideoDecoderBackend())
        .session;
}

}  // namespace zv

#pragma once
// What a decompression session is made from: the codec, the coded size, the decoder
// configuration record and the colour extensions of one video stream (the "format description"),
// and the attributes the decoded pictures must have.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/FourCC.h"

namespace zv::platform {

inline constexpr uint32_t kVideoCodecTypeH264 = fourCC("avc1");
inline constexpr uint32_t kVideoCodecTypeHEVC = fourCC("hvc1");

// Chroma sample location of either field; the decoders' streams site chroma on the left.
inline constexpr const char* kChromaLocationLeft = "Left";

struct VideoFormatDescription {
    uint32_t codecType = 0;  // kVideoCodecTypeH264 or kVideoCodecTypeHEVC
    int width = 0;
    int height = 0;
    // Sample-description extension atom: key "avcC" or "hvcC", value the configuration record
    // (with 4-byte NAL lengths when the session's caller widens them).
    std::string configurationKey;
    std::vector<uint8_t> configurationRecord;
    std::string chromaLocationTopField = kChromaLocationLeft;
    std::string chromaLocationBottomField = kChromaLocationLeft;
    bool fullRangeVideo = false;
    int pixelAspectHorizontal = 1;
    int pixelAspectVertical = 1;
    bool declaresPixelAspect = false;  // the stream said it; otherwise the 1:1 above is assumed
    std::optional<std::string> colorPrimaries;
    std::optional<std::string> transferFunction;
    std::optional<std::string> yCbCrMatrix;
};

struct DestinationImageAttributes {
    uint32_t pixelFormat = 0;
    bool gpuCompatible = true;
};

}  // namespace zv::platform

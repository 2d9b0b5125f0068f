#pragma once
// How the media library's pixel formats and colour descriptions map onto our image buffers'
// four-character formats and the colour attachment names the renderer reads.
//
// Two levels on purpose: platformPixelFormat() is the complete mapping of formats to codes, while
// drawablePixelFormat() answers only for the layouts our image buffer and GPU renderer really
// handle (3-plane 4:2:0 of 8, 10 and 12 bits, NV12, P010, BGRA). Copying, say, yuyv422
// plane-for-plane into a buffer tagged 'yuvs' would draw a wrong picture here, so everything not
// drawable goes through the scaler instead.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/model/BufferProtocol.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

namespace zv {

// Colour attachment values: the standard names of the primaries and matrices, as plain text.
inline constexpr const char* kColorNameITU_R_709_2 = "ITU-R 709-2";
inline constexpr const char* kColorNameEBU_3213 = "EBU 3213";
inline constexpr const char* kColorNameSMPTE_C = "SMPTE-C";
inline constexpr const char* kColorNameITU_R_2020 = "ITU-R 2020";
inline constexpr const char* kColorNameP3_D65 = "P3 D65";  // Display P3: DCI-P3's primaries, D65
inline constexpr const char* kColorNameUseGamma = "use gamma";
inline constexpr const char* kColorNameSMPTE_240M_1995 = "SMPTE 240M 1995";
inline constexpr const char* kColorNameLinear = "linear";
inline constexpr const char* kColorNameSMPTE_ST_2084_PQ = "SMPTE ST 2084 PQ";
inline constexpr const char* kColorNameITU_R_2100_HLG = "ITU-R 2100 HLG";
inline constexpr const char* kColorNameITU_R_601_4 = "ITU-R 601-4";

// The full format table; formats not listed have no platform pixel format.
std::optional<uint32_t> platformPixelFormat(AVPixelFormat format);

// True for the four-character formats our image buffer lays out and the renderer draws.
bool rendererCanDraw(uint32_t platformFormat);

// The platform format a picture of `format` can be copied into untouched, or none when it must be
// converted first. yuvj420p shares 'y420' with yuv420p (its range travels as an attachment).
std::optional<uint32_t> drawablePixelFormat(AVPixelFormat format);

// The media-library format whose planes match an image buffer of `platformFormat`.
std::optional<AVPixelFormat> avPixelFormat(uint32_t platformFormat);

// Colour tables; values not listed give none.
std::optional<std::string> colorPrimariesName(AVColorPrimaries primaries);
std::optional<std::string> transferFunctionName(AVColorTransferCharacteristic transfer);
std::optional<std::string> yCbCrMatrixName(AVColorSpace space);
// The matrix a platform name stands for; BT.601 (what the renderer assumes) for none or unknown.
AVColorSpace avColorSpace(const std::optional<std::string>& yCbCrMatrix);
// The mastering-display peak and MaxCLL a picture carries as side data, in nits.
LightLevels lightLevelsOf(const AVFrame* picture);

ColorAttachments colorAttachments(AVColorPrimaries primaries,
                                  AVColorTransferCharacteristic transfer, AVColorSpace space);

// Whether samples of `format` tagged with `range` span the full 0..max range. RGB is always full;
// the "J" formats and grey pictures without a range are full range, as the scaler treats them.
bool isFullRange(AVPixelFormat format, AVColorRange range);

}  // namespace zv

#pragma once
// GStreamer's colorimetry as the colour names our image buffers and the renderer use.
#include <gst/video/video.h>

#include <optional>
#include <string>

namespace zv::playbin_colour {

inline std::optional<std::string> matrixName(GstVideoColorMatrix matrix) {
    switch (matrix) {
        case GST_VIDEO_COLOR_MATRIX_BT709:
            return "ITU-R 709-2";
        case GST_VIDEO_COLOR_MATRIX_BT601:
        case GST_VIDEO_COLOR_MATRIX_FCC:
            return "ITU-R 601-4";
        case GST_VIDEO_COLOR_MATRIX_SMPTE240M:
            return "SMPTE 240M 1995";
        case GST_VIDEO_COLOR_MATRIX_BT2020:
            return "ITU-R 2020";
        default:
            return std::nullopt;
    }
}

inline std::optional<std::string> primariesName(GstVideoColorPrimaries primaries) {
    switch (primaries) {
        case GST_VIDEO_COLOR_PRIMARIES_BT709:
            return "ITU-R 709-2";
        case GST_VIDEO_COLOR_PRIMARIES_BT470BG:
            return "EBU 3213";
        case GST_VIDEO_COLOR_PRIMARIES_SMPTE170M:
        case GST_VIDEO_COLOR_PRIMARIES_SMPTE240M:
            return "SMPTE-C";
        case GST_VIDEO_COLOR_PRIMARIES_BT2020:
            return "ITU-R 2020";
        default:
            return std::nullopt;
    }
}

inline std::optional<std::string> transferName(GstVideoTransferFunction transfer) {
    switch (transfer) {
        case GST_VIDEO_TRANSFER_BT709:
        case GST_VIDEO_TRANSFER_BT601:
        case GST_VIDEO_TRANSFER_BT2020_10:
        case GST_VIDEO_TRANSFER_BT2020_12:
            return "ITU-R 709-2";
        case GST_VIDEO_TRANSFER_SMPTE240M:
            return "SMPTE 240M 1995";
        case GST_VIDEO_TRANSFER_GAMMA10:
            return "linear";
        case GST_VIDEO_TRANSFER_SMPTE2084:
            return "SMPTE ST 2084 PQ";
        case GST_VIDEO_TRANSFER_ARIB_STD_B67:
            return "ITU-R 2100 HLG";
        default:
            return std::nullopt;
    }
}

}  // namespace zv::playbin_colour

#pragma once
// How playbin's raw pictures become the same pictures our engine hands to the renderer: the
// appsink takes the layouts our converter knows, and the picture's colour description is what
// the stream declares, in the media library's terms.
//
// GStreamer fills in a colorimetry of its own where a stream declares none (BT.709 for pictures
// above 576 lines, BT.601 below) and drops a declared range when the matrix is unknown; our engine
// reads an undeclared matrix as BT.601 and an undeclared range as video range, as FFmpeg does.
// Taking only what the caps' colorimetry field says keeps the two players' colours the same.
#include <gst/video/video.h>

#include <optional>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace zv::playbin_colour {

// The raw formats the appsink accepts: every one our converter reads (so playbin's own converter
// stays out of the way for what decoders commonly give), the drawable ones first.
inline constexpr const char* kAppSinkCaps =
    "video/x-raw,format=(string){I420,NV12,P010_10LE,BGRA,I420_10LE,I420_12LE,Y42B,Y444,"
    "I422_10LE,I422_12LE,Y444_10LE,Y444_12LE,Y41B,NV21,A420,GRAY8,GRAY16_LE,YUY2,UYVY,BGRx,RGBA,"
    "RGBx,ARGB,xRGB,ABGR,xBGR,RGB,BGR,GBR,GBR_10LE,GBR_12LE}";

// The media library's name for a raw format of kAppSinkCaps: the same planes in the same order.
inline std::optional<AVPixelFormat> avPixelFormat(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_I420:
            return AV_PIX_FMT_YUV420P;
        case GST_VIDEO_FORMAT_NV12:
            return AV_PIX_FMT_NV12;
        case GST_VIDEO_FORMAT_P010_10LE:
            return AV_PIX_FMT_P010LE;
        case GST_VIDEO_FORMAT_BGRA:
            return AV_PIX_FMT_BGRA;
        case GST_VIDEO_FORMAT_I420_10LE:
            return AV_PIX_FMT_YUV420P10LE;
        case GST_VIDEO_FORMAT_I420_12LE:
            return AV_PIX_FMT_YUV420P12LE;
        case GST_VIDEO_FORMAT_Y42B:
            return AV_PIX_FMT_YUV422P;
        case GST_VIDEO_FORMAT_Y444:
            return AV_PIX_FMT_YUV444P;
        case GST_VIDEO_FORMAT_I422_10LE:
            return AV_PIX_FMT_YUV422P10LE;
        case GST_VIDEO_FORMAT_I422_12LE:
            return AV_PIX_FMT_YUV422P12LE;
        case GST_VIDEO_FORMAT_Y444_10LE:
            return AV_PIX_FMT_YUV444P10LE;
        case GST_VIDEO_FORMAT_Y444_12LE:
            return AV_PIX_FMT_YUV444P12LE;
        case GST_VIDEO_FORMAT_Y41B:
            return AV_PIX_FMT_YUV411P;
        case GST_VIDEO_FORMAT_NV21:
            return AV_PIX_FMT_NV21;
        case GST_VIDEO_FORMAT_A420:
            return AV_PIX_FMT_YUVA420P;
        case GST_VIDEO_FORMAT_GRAY8:
            return AV_PIX_FMT_GRAY8;
        case GST_VIDEO_FORMAT_GRAY16_LE:
            return AV_PIX_FMT_GRAY16LE;
        case GST_VIDEO_FORMAT_YUY2:
            return AV_PIX_FMT_YUYV422;
        case GST_VIDEO_FORMAT_UYVY:
            return AV_PIX_FMT_UYVY422;
        case GST_VIDEO_FORMAT_BGRx:
            return AV_PIX_FMT_BGR0;
        case GST_VIDEO_FORMAT_RGBA:
            return AV_PIX_FMT_RGBA;
        case GST_VIDEO_FORMAT_RGBx:
            return AV_PIX_FMT_RGB0;
        case GST_VIDEO_FORMAT_ARGB:
            return AV_PIX_FMT_ARGB;
        case GST_VIDEO_FORMAT_xRGB:
            return AV_PIX_FMT_0RGB;
        case GST_VIDEO_FORMAT_ABGR:
            return AV_PIX_FMT_ABGR;
        case GST_VIDEO_FORMAT_xBGR:
            return AV_PIX_FMT_0BGR;
        case GST_VIDEO_FORMAT_RGB:
            return AV_PIX_FMT_RGB24;
        case GST_VIDEO_FORMAT_BGR:
            return AV_PIX_FMT_BGR24;
        case GST_VIDEO_FORMAT_GBR:  // planes G, B, R as in the library's planar RGB
            return AV_PIX_FMT_GBRP;
        case GST_VIDEO_FORMAT_GBR_10LE:
            return AV_PIX_FMT_GBRP10LE;
        case GST_VIDEO_FORMAT_GBR_12LE:
            return AV_PIX_FMT_GBRP12LE;
        default:
            return std::nullopt;
    }
}

// A stream's colour description as the media library's codes; unspecified where not declared.
struct DeclaredColour {
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    friend bool operator==(const DeclaredColour&, const DeclaredColour&) = default;
};

// What the colorimetry field of `caps` declares, field by field; nothing when there is no field
// (GstVideoInfo would give GStreamer's guess instead). GStreamer's ISO/IEC 23091-4 codes are the
// media library's.
inline DeclaredColour declaredColour(const GstCaps* caps) {
    DeclaredColour colour;
    if (!caps || gst_caps_get_size(caps) == 0) return colour;
    const gchar* text = gst_structure_get_string(gst_caps_get_structure(caps, 0), "colorimetry");
    GstVideoColorimetry c{};
    if (!text || !gst_video_colorimetry_from_string(&c, text)) return colour;
    switch (c.range) {
        case GST_VIDEO_COLOR_RANGE_0_255:
            colour.range = AVCOL_RANGE_JPEG;
            break;
        case GST_VIDEO_COLOR_RANGE_16_235:
            colour.range = AVCOL_RANGE_MPEG;
            break;
        default:
            break;
    }
    if (c.matrix != GST_VIDEO_COLOR_MATRIX_UNKNOWN)
        colour.matrix = AVColorSpace(gst_video_color_matrix_to_iso(c.matrix));
    if (c.primaries != GST_VIDEO_COLOR_PRIMARIES_UNKNOWN)
        colour.primaries = AVColorPrimaries(gst_video_color_primaries_to_iso(c.primaries));
    if (c.transfer != GST_VIDEO_TRANSFER_UNKNOWN)
        colour.transfer =
            AVColorTransferCharacteristic(gst_video_transfer_function_to_iso(c.transfer));
    return colour;
}

}  // namespace zv::playbin_colour

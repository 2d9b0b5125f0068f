/*
 * Translates FFmpeg's pixel formats, colour codes and side data into the platform's format codes,
 * colour names and light levels, and partly back again. The functions share no state and can be
 * called in any order. A value without a counterpart gives null, except that avColorSpace falls
 * back to a default matrix. Drawing support is decided in two steps, first finding a platform code
 * and then checking it against the codes the renderer takes. PixelBuffer uses the colour, light
 * and range functions while it is built.
 */
#include "engine/convert/PixelFormatTables.h"

#include <string_view>

#include "platform/image/FourCC.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

namespace zv {

using platform::fourCC;

// Having a code does not mean the picture can be drawn; drawablePixelFormat adds that check. The
// format alone decides, so NV12 gives the same code whatever range its frame declares, and the
// range has to come from isFullRange.
std::optional<uint32_t> platformPixelFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUV420P:
            return fourCC("y420");
        case AV_PIX_FMT_YUYV422:
            return fourCC("yuvs");
        case AV_PIX_FMT_RGB24:
            return 24u;
        case AV_PIX_FMT_BGR24:
            return fourCC("24BG");
        case AV_PIX_FMT_YUV444P:
            return fourCC("v308");
        case AV_PIX_FMT_GRAY8:
            return fourCC("L008");
        case AV_PIX_FMT_MONOBLACK:
            return 1u;
        case AV_PIX_FMT_UYVY422:
            return fourCC("2vuy");
        case AV_PIX_FMT_NV12:
            return fourCC("420v");
        case AV_PIX_FMT_ARGB:
            return 32u;
        case AV_PIX_FMT_RGBA:
            return fourCC("RGBA");
        case AV_PIX_FMT_ABGR:
            return fourCC("ABGR");
        case AV_PIX_FMT_BGRA:
            return fourCC("BGRA");
        case AV_PIX_FMT_RGB565BE:
            return fourCC("B565");
        case AV_PIX_FMT_RGB565LE:
            return fourCC("L565");
        case AV_PIX_FMT_RGB555BE:
            return 16u;
        case AV_PIX_FMT_RGB555LE:
            return fourCC("L555");
        case AV_PIX_FMT_YUV422P16LE:
            return fourCC("v216");
        case AV_PIX_FMT_BGR48BE:
            return fourCC("b48r");
        case AV_PIX_FMT_YUV422P10LE:
            return fourCC("v210");
        case AV_PIX_FMT_YUV444P10LE:
            return fourCC("v410");
        case AV_PIX_FMT_YUVA444P:
            return fourCC("r408");
        case AV_PIX_FMT_YUVA444P16LE:
            return fourCC("y416");
        case AV_PIX_FMT_P010LE:
            return fourCC("x420");
        case AV_PIX_FMT_YUV420P10LE:
            return platform::kPixelFormat420YpCbCr10Planar;
        case AV_PIX_FMT_YUV420P12LE:
            return platform::kPixelFormat420YpCbCr12Planar;
        default:
            return std::nullopt;
    }
}

// These are the same eight codes that avPixelFormat maps back. Keep the two lists in step, or a
// drawable code would have no FFmpeg format.
bool rendererCanDraw(uint32_t platformFormat) {
    switch (platformFormat) {
        case platform::kPixelFormat420YpCbCr8Planar:
        case platform::kPixelFormat420YpCbCr10Planar:
        case platform::kPixelFormat420YpCbCr12Planar:
        case platform::kPixelFormat420YpCbCr8BiPlanarVideoRange:
        case platform::kPixelFormat420YpCbCr8BiPlanarFullRange:
        case platform::kPixelFormat420YpCbCr10BiPlanarVideoRange:
        case platform::kPixelFormat420YpCbCr10BiPlanarFullRange:
        case platform::kPixelFormat32BGRA:
            return true;
        default:
            return false;
    }
}

std::optional<uint32_t> drawablePixelFormat(AVPixelFormat format) {
    // YUVJ420P has the memory layout of YUV420P and differs only in being full range. The table
    // has no entry for it, so without this line it would count as not drawable.
    if (format == AV_PIX_FMT_YUVJ420P) return platform::kPixelFormat420YpCbCr8Planar;
    auto code = platformPixelFormat(format);
    // YUV444P, for example, has a code in the table but is refused here, because the renderer does
    // not list it.
    if (code && rendererCanDraw(*code)) return code;
    return std::nullopt;
}

std::optional<AVPixelFormat> avPixelFormat(uint32_t platformFormat) {
    switch (platformFormat) {
        case platform::kPixelFormat420YpCbCr8Planar:
            return AV_PIX_FMT_YUV420P;
        case platform::kPixelFormat420YpCbCr10Planar:
            return AV_PIX_FMT_YUV420P10LE;
        case platform::kPixelFormat420YpCbCr12Planar:
            return AV_PIX_FMT_YUV420P12LE;
        case platform::kPixelFormat420YpCbCr8BiPlanarVideoRange:
        case platform::kPixelFormat420YpCbCr8BiPlanarFullRange:
            // Both ranges end in one FFmpeg format, so the range is lost here and a caller that
            // needs it must keep it separately.
            return AV_PIX_FMT_NV12;
        case platform::kPixelFormat420YpCbCr10BiPlanarVideoRange:
        case platform::kPixelFormat420YpCbCr10BiPlanarFullRange:
            return AV_PIX_FMT_P010LE;
        case platform::kPixelFormat32BGRA:
            return AV_PIX_FMT_BGRA;
        default:
            return std::nullopt;
    }
}

// Unspecified or unlisted primaries give null instead of a guess, so
// PixelBuffer::displayColorSpace can report nothing when all three names are missing.
std::optional<std::string> colorPrimariesName(AVColorPrimaries primaries) {
    switch (primaries) {
        case AVCOL_PRI_BT709:
            return kColorNameITU_R_709_2;
        case AVCOL_PRI_BT470BG:
            return kColorNameEBU_3213;
        case AVCOL_PRI_SMPTE170M:
        case AVCOL_PRI_SMPTE240M:  // the same primaries under another name
            return kColorNameSMPTE_C;
        case AVCOL_PRI_BT2020:
            return kColorNameITU_R_2020;
        case AVCOL_PRI_SMPTE432:
            return kColorNameP3_D65;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> transferFunctionName(AVColorTransferCharacteristic transfer) {
    switch (transfer) {
        case AVCOL_TRC_BT709:
            return kColorNameITU_R_709_2;
        case AVCOL_TRC_GAMMA22:
        case AVCOL_TRC_GAMMA28:
            // Gamma 2.2 and 2.8 share this name, which does not say which exponent applies.
            return kColorNameUseGamma;
        case AVCOL_TRC_SMPTE240M:
            return kColorNameSMPTE_240M_1995;
        case AVCOL_TRC_LINEAR:
            return kColorNameLinear;
        case AVCOL_TRC_BT2020_10:
        case AVCOL_TRC_BT2020_12:
            // The 10-bit and 12-bit codes describe the same curve, so one name serves both.
            return kColorNameITU_R_2020;
        case AVCOL_TRC_SMPTE2084:
            return kColorNameSMPTE_ST_2084_PQ;
        case AVCOL_TRC_ARIB_STD_B67:
            return kColorNameITU_R_2100_HLG;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> yCbCrMatrixName(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return kColorNameITU_R_709_2;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            // Both codes stand for the same BT.601 coefficients, so merging them loses nothing for
            // the conversion.
            return kColorNameITU_R_601_4;
        case AVCOL_SPC_SMPTE240M:
            return kColorNameSMPTE_240M_1995;
        case AVCOL_SPC_BT2020_NCL:
            return kColorNameITU_R_2020;
        default:
            return std::nullopt;
    }
}

AVColorSpace avColorSpace(const std::optional<std::string>& yCbCrMatrix) {
    if (!yCbCrMatrix) return AVCOL_SPC_SMPTE170M;
    if (*yCbCrMatrix == kColorNameITU_R_709_2) return AVCOL_SPC_BT709;
    if (*yCbCrMatrix == kColorNameSMPTE_240M_1995) return AVCOL_SPC_SMPTE240M;
    if (*yCbCrMatrix == kColorNameITU_R_2020) return AVCOL_SPC_BT2020_NCL;
    // Reached by the BT.601 name and by names not tested above. BT470BG therefore comes back as
    // SMPTE170M after a trip through yCbCrMatrixName, with the same coefficients.
    return AVCOL_SPC_SMPTE170M;
}

// The two kinds of side data are read independently, so a picture may supply either, both or
// neither. A level that is not found keeps its default from LightLevels, as does everything for a
// null picture.
LightLevels lightLevelsOf(const AVFrame* picture) {
    LightLevels levels;
    if (!picture) return levels;
    if (const AVFrameSideData* side =
            av_frame_get_side_data(picture, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
        const auto* mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(side->data);
        // The luminance is a fraction in nits: 10000000/10000 gives 1000. The denominator test
        // keeps a zero from being divided by.
        if (mastering->has_luminance && mastering->max_luminance.den != 0)
            levels.masteringPeakNits = av_q2d(mastering->max_luminance);
    }
    if (const AVFrameSideData* side =
            av_frame_get_side_data(picture, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
        const auto* content = reinterpret_cast<const AVContentLightMetadata*>(side->data);
        // Zero means the content light level is unknown, so it is not stored as a peak.
        if (content->MaxCLL > 0) levels.contentPeakNits = double(content->MaxCLL);
    }
    return levels;
}

ColorAttachments colorAttachments(AVColorPrimaries primaries,
                                  AVColorTransferCharacteristic transfer, AVColorSpace space) {
    return {colorPrimariesName(primaries), transferFunctionName(transfer), yCbCrMatrixName(space)};
}

// The order of the tests matters. The YUVJ formats are full range by definition, so they win over
// any declared range, and RGB is tested before the MPEG range, so RGB tagged as limited still
// counts as full.
bool isFullRange(AVPixelFormat format, AVColorRange range) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            break;
    }
    if (range == AVCOL_RANGE_JPEG) return true;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc) return false;
    if (desc->flags & AV_PIX_FMT_FLAG_RGB) return true;
    if (range == AVCOL_RANGE_MPEG) return false;
    // Grey pictures without a range are full range to the scaler.
    std::string_view name(desc->name);
    // Only formats without a JPEG or MPEG range get here. GRAY8 and YA8 match and count as full,
    // while YUV420P and YUVA420P begin with "yu" and count as limited.
    return name.starts_with("gray") || name.starts_with("ya");
}

}  // namespace zv

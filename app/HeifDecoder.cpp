#include "app/HeifDecoder.h"

#include <libheif/heif.h>

#include <QColorSpace>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/Translations.h"

namespace zv {

namespace {

// libheif's codec plugins are registered once for the process and kept.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// libheif's own bound on a side while the file is read, raised above its default (32768) so that
// what is too large is told by the picture loading layer, in pixels, from the header; that bound
// (an area) is the tighter one for any picture it lets through. Once the picture's coded size is
// known, the bound comes down to it (open()).
constexpr int kMaxSide = 1 << 18;

// Threads for a grid's tiles: beyond this the tiles' own decoding threads are enough.
constexpr unsigned kMaxTileThreads = 8;

QString failure(const heif_error& error) {
    const QString detail = QString::fromUtf8(error.message ? error.message : "");
    return localized("Picture.decodeFailed").arg(detail);
}

// The colour space an nclx description names, as far as a picture on an sRGB screen needs it:
// its primaries and a transfer QColorSpace knows. BT.709's camera curve (and BT.601's and
// BT.2020's, the same) is taken as the screen's sRGB curve, as pictures tagged so are meant to
// be seen on one. PQ and HLG pictures have no such curve; they are shown as their numbers say.
QColorSpace colourSpaceOf(const heif_color_profile_nclx& nclx) {
    QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
    float gamma = 0;
    switch (nclx.transfer_characteristics) {
        case heif_transfer_characteristic_linear:
            transfer = QColorSpace::TransferFunction::Linear;
            break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            transfer = QColorSpace::TransferFunction::Gamma;
            gamma = 2.2f;
            break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            transfer = QColorSpace::TransferFunction::Gamma;
            gamma = 2.8f;
            break;
        case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
        case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG:
            return {};
        default:
            break;
    }
    if (nclx.color_primaries == heif_color_primaries_unspecified) {
        if (transfer == QColorSpace::TransferFunction::SRgb) return {};
        return QColorSpace(QColorSpace::Primaries::SRgb, transfer, gamma);
    }
    const QColorSpace space(QPointF(nclx.color_primary_white_x, nclx.color_primary_white_y),
                            QPointF(nclx.color_primary_red_x, nclx.color_primary_red_y),
                            QPointF(nclx.color_primary_green_x, nclx.color_primary_green_y),
                            QPointF(nclx.color_primary_blue_x, nclx.color_primary_blue_y), transfer,
                            gamma);
    return space.isValid() ? space : QColorSpace();
}

QColorSpace colourSpaceOf(const heif_image_handle* handle, const heif_image* image) {
    switch (heif_image_handle_get_color_profile_type(handle)) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC: {
            QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
            if (icc.isEmpty() ||
                heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
                return {};
            return QColorSpace::fromIccProfile(icc);
        }
        default:
            break;
    }
    // An nclx box, or else what the coded picture itself says (a grid's tiles carry it there).
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok) {
        heif_nclx_color_profile_free(nclx);
        nclx = nullptr;
        if (heif_image_get_nclx_color_profile(image, &nclx).code != heif_error_Ok) {
            heif_nclx_color_profile_free(nclx);
            return {};
        }
    }
    const QColorSpace space = colourSpaceOf(*nclx);
    heif_nclx_color_profile_free(nclx);
    return space;
}

}  // namespace

HeifDecoder::HeifDecoder() { initialiseOnce(); }

HeifDecoder::~HeifDecoder() {
    if (handle_) heif_image_handle_release(handle_);
    if (context_) heif_context_free(context_);
}

bool HeifDecoder::open(QByteArray bytes) {
    bytes_ = std::move(bytes);
    context_ = heif_context_alloc();
    if (!context_) {
        error_ = localized("Picture.decodeFailed").arg(QStringLiteral("HEIF"));
        return false;
    }
    heif_context_set_maximum_image_size_limit(context_, kMaxSide);
    // The tiles of a grid (a phone's photo is some 50 of them) are decoded side by side.
    heif_context_set_max_decoding_threads(
        context_, int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxTileThreads)));
    heif_error error = heif_context_read_from_memory_without_copy(context_, bytes_.constData(),
                                                                  size_t(bytes_.size()), nullptr);
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(context_, &handle_);
    if (error.code != heif_error_Ok) {
        error_ = failure(error);
        return false;
    }
    // The picture as coded, before its rotation and crop. A grid's canvas is allocated at the
    // size of the grid's own description, which libheif does not hold to this one: without it
    // (or with a grid larger than it) the decoding would allocate a size the loader's bound never
    // saw, so a picture without one is refused and libheif's bound is brought down to it.
    const int codedWidth = heif_image_handle_get_ispe_width(handle_);
    const int codedHeight = heif_image_handle_get_ispe_height(handle_);
    if (codedWidth <= 0 || codedHeight <= 0) {
        error_ = localized("Picture.decodeFailed").arg(QStringLiteral("no picture size"));
        return false;
    }
    heif_context_set_maximum_image_size_limit(context_, std::max(codedWidth, codedHeight) + 1);
    // After the file's rotation and crop.
    size_ = QSize(heif_image_handle_get_width(handle_), heif_image_handle_get_height(handle_));
    return true;
}

QImage HeifDecoder::read() {
    if (!handle_) return {};
    const bool alpha = heif_image_handle_has_alpha_channel(handle_);
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle_);
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle_) > 8;
    const heif_chroma chroma =
        deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* image = nullptr;
    const heif_error error =
        heif_decode_image(handle_, &image, heif_colorspace_RGB, chroma, nullptr);
    if (error.code != heif_error_Ok) {
        error_ = failure(error);
        return {};
    }
    struct Release {
        heif_image* image;
        ~Release() { heif_image_release(image); }
    } release{image};

    const int width = heif_image_get_primary_width(image);
    const int height = heif_image_get_primary_height(image);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0) {
        error_ = localized("Picture.decodeFailed").arg(QStringLiteral("HEIF"));
        return {};
    }
    QImage picture;
    if (!deep) {
        // Straight into the 32-bit layout the window draws from: no copy in between.
        picture = QImage(
            width, height,
            !alpha ? QImage::Format_RGB32
                   : (premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32));
        if (picture.isNull()) return {};
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = plane + qsizetype(y) * stride;
            auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
            if (alpha)
                for (int x = 0; x < width; ++x, in += 4) out[x] = qRgba(in[0], in[1], in[2], in[3]);
            else
                for (int x = 0; x < width; ++x, in += 3) out[x] = qRgb(in[0], in[1], in[2]);
        }
    } else {
        // Little-endian samples of `bits` bits, widened to 16.
        const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
        const double scale = 65535.0 / ((1 << std::clamp(bits, 9, 16)) - 1);
        const int channels = alpha ? 4 : 3;
        picture = QImage(
            width, height,
            !alpha ? QImage::Format_RGBX64
                   : (premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64));
        if (picture.isNull()) return {};
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = plane + qsizetype(y) * stride;
            auto* out = reinterpret_cast<quint16*>(picture.scanLine(y));
            for (int x = 0; x < width; ++x, in += 2 * channels, out += 4) {
                for (int c = 0; c < channels; ++c)
                    out[c] =
                        quint16(std::min(65535.0, (in[2 * c] | in[2 * c + 1] << 8) * scale + 0.5));
                if (!alpha) out[3] = 65535;
            }
        }
    }
    heif_error warning;
    if (heif_image_get_decoding_warnings(image, 0, &warning, 1) > 0) damaged_ = true;
    picture.setColorSpace(colourSpaceOf(handle_, image));
    return picture;
}

}  // namespace zv

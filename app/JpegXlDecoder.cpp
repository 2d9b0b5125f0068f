/*
 * Decodes in two steps over one libjxl decoder, which keeps its place between them. open() names
 * the events it wants, hands over the bytes and runs the decoder to the first event, the basic
 * info, from which it keeps size, alpha and depth. read() goes on from there, so it needs a
 * successful open() before it, and nothing here rewinds the decoder. It answers each event in
 * turn: colour profile, request for pixel memory, finished frame. A failure met while decoding
 * leaves its text in error_.
 */
#include "app/JpegXlDecoder.h"

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <QColorSpace>

#include "app/Translations.h"

namespace zv {

// Owns both libjxl handles. Either may be null when its creation failed, which open() checks. The
// decoder goes first on destruction, as it holds a pointer to the runner.
struct JpegXlDecoder::Codec {
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    void* runner = JxlResizableParallelRunnerCreate(nullptr);
    ~Codec() {
        if (decoder) JxlDecoderDestroy(decoder);
        if (runner) JxlResizableParallelRunnerDestroy(runner);
    }
};

JpegXlDecoder::JpegXlDecoder() : codec_(std::make_unique<Codec>()) {}

// Defined here because the unique_ptr can destroy Codec only where that type is complete.
JpegXlDecoder::~JpegXlDecoder() = default;

bool JpegXlDecoder::open(QByteArray bytes) {
    // libjxl reads from this buffer without copying it, so bytes_ must stay unchanged until read()
    // is over.
    bytes_ = std::move(bytes);
    JxlDecoder* decoder = codec_->decoder;
    const QString broken = localized("Picture.decodeFailed").arg(QStringLiteral("JPEG XL"));
    if (!decoder || !codec_->runner ||
        JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                               JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(decoder, JxlResizableParallelRunner, codec_->runner) !=
            JXL_DEC_SUCCESS) {
        error_ = broken;
        return false;
    }
    // The whole file is given (and the input left open, so that libjxl tells of its end by
    // asking for more rather than by an error): asking for more means it ends early.
    JxlDecoderSetInput(decoder, reinterpret_cast<const uint8_t*>(bytes_.constData()),
                       size_t(bytes_.size()));
    switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO:
            break;
        case JXL_DEC_NEED_MORE_INPUT:
            error_ = localized("Picture.cutShort");
            return false;
        default:
            error_ = broken;
            return false;
    }
    JxlBasicInfo info;
    if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS) {
        error_ = broken;
        return false;
    }
    // The size is the stored one; orientations 5 to 8 turn it a quarter.
    size_ = info.orientation >= JXL_ORIENT_TRANSPOSE ? QSize(int(info.ysize), int(info.xsize))
                                                     : QSize(int(info.xsize), int(info.ysize));
    alpha_ = info.alpha_bits > 0;
    // Stays false without alpha, whatever the flag in the file says.
    premultiplied_ = alpha_ && info.alpha_premultiplied;
    // A 10-bit picture takes the 16-bit path in read(), an 8-bit one the callback path.
    deep_ = info.bits_per_sample > 8;
    JxlResizableParallelRunnerSetThreads(
        codec_->runner, JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
    return true;
}

void JpegXlDecoder::takeRow(void* opaque, size_t x, size_t y, size_t pixels, const void* rgba) {
    // Only the pixels' memory, taken before decoding: the QImage itself is not touched from
    // these threads.
    const auto* target = static_cast<const Rows*>(opaque);
    const auto* in = static_cast<const uint8_t*>(rgba);
    // The stride counts bytes, x counts pixels: with a stride of 400, row 2 and column 10 start at
    // byte 2 * 400 + 10 * 4 = 840.
    auto* out = reinterpret_cast<QRgb*>(target->bits + qsizetype(y) * target->stride) + x;
    for (size_t i = 0; i < pixels; ++i, in += 4) out[i] = qRgba(in[0], in[1], in[2], in[3]);
}

QImage JpegXlDecoder::read() {
    JxlDecoder* decoder = codec_->decoder;
    if (!decoder || !size_.isValid()) return {};
    // Always four channels: libjxl fills in an opaque alpha where the picture has none, as Qt's
    // RGBX64 and RGB32 expect. Native byte order matches QImage's 16-bit channels.
    const JxlPixelFormat format = {4, deep_ ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN,
                                   0};
    const QImage::Format imageFormat =
        deep_
            ? (!alpha_
                   ? QImage::Format_RGBX64
                   : (premultiplied_ ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64))
            : (!alpha_ ? QImage::Format_RGB32
                       : (premultiplied_ ? QImage::Format_ARGB32_Premultiplied
                                         : QImage::Format_ARGB32));
    QImage picture;
    Rows rows{};  // picture's pixels, for the decoding threads
    QColorSpace space;
    const QString broken = localized("Picture.decodeFailed").arg(QStringLiteral("JPEG XL"));
    for (;;) {
        switch (JxlDecoderProcessInput(decoder)) {
            case JXL_DEC_COLOR_ENCODING: {
                // A profile that is missing or cannot be read is no error: space stays invalid and
                // the picture is still returned.
                size_t iccSize = 0;
                if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                &iccSize) == JXL_DEC_SUCCESS &&
                    iccSize > 0) {
                    QByteArray icc(qsizetype(iccSize), '\0');
                    if (JxlDecoderGetColorAsICCProfile(
                            decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                            reinterpret_cast<uint8_t*>(icc.data()), iccSize) == JXL_DEC_SUCCESS)
                        space = QColorSpace::fromIccProfile(icc);
                }
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                picture = QImage(size_, imageFormat);
                if (picture.isNull()) {
                    error_ = broken;
                    return {};
                }
                JxlDecoderStatus set;
                if (deep_) {
                    size_t needed = 0;
                    set = JxlDecoderImageOutBufferSize(decoder, &format, &needed);
                    // libjxl writes the whole buffer without knowing QImage's stride, so the sizes
                    // must agree exactly. At 8 bytes a pixel, a row 5 wide takes 40 bytes in both,
                    // with no padding.
                    if (set == JXL_DEC_SUCCESS && needed != size_t(picture.sizeInBytes()))
                        set = JXL_DEC_ERROR;
                    if (set == JXL_DEC_SUCCESS)
                        set = JxlDecoderSetImageOutBuffer(decoder, &format, picture.bits(), needed);
                } else {
                    // Rows handed over as they are done, by the decoding threads side by side
                    // (each its own pixels), written straight in the window's 32-bit layout.
                    rows = {picture.bits(), picture.bytesPerLine()};
                    set = JxlDecoderSetImageOutCallback(decoder, &format, &JpegXlDecoder::takeRow,
                                                        &rows);
                }
                if (set != JXL_DEC_SUCCESS) {
                    error_ = broken;
                    return {};
                }
                break;
            }
            case JXL_DEC_FULL_IMAGE:
                // The first frame is the picture (the frames of an animation after it are not
                // played).
                picture.setColorSpace(space);
                return picture;
            case JXL_DEC_NEED_MORE_INPUT:
                error_ = localized("Picture.cutShort");
                return {};
            // Success means the stream ended; reaching it before any full frame leaves no picture
            // to return, so it counts as broken too.
            case JXL_DEC_SUCCESS:
            case JXL_DEC_ERROR:
            default:
                error_ = broken;
                return {};
        }
    }
}

}  // namespace zv

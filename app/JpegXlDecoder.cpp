#include "app/JpegXlDecoder.h"

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include <QColorSpace>

#include "app/Translations.h"

namespace zv {

struct JpegXlDecoder::Codec {
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    void* runner = JxlResizableParallelRunnerCreate(nullptr);
    ~Codec() {
        if (decoder) JxlDecoderDestroy(decoder);
        if (runner) JxlResizableParallelRunnerDestroy(runner);
    }
};

JpegXlDecoder::JpegXlDecoder() : codec_(std::make_unique<Codec>()) {}

JpegXlDecoder::~JpegXlDecoder() = default;

bool JpegXlDecoder::open(QByteArray bytes) {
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
    premultiplied_ = alpha_ && info.alpha_premultiplied;
    deep_ = info.bits_per_sample > 8;
    JxlResizableParallelRunnerSetThreads(
        codec_->runner, JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize));
    return true;
}

QImage JpegXlDecoder::read() {
    JxlDecoder* decoder = codec_->decoder;
    if (!decoder || !size_.isValid()) return {};
    const JxlPixelFormat format = {4, deep_ ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN,
                                   0};
    const QImage::Format imageFormat =
        deep_
            ? (!alpha_
                   ? QImage::Format_RGBX64
                   : (premultiplied_ ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64))
            : (!alpha_ ? QImage::Format_RGBX8888
                       : (premultiplied_ ? QImage::Format_RGBA8888_Premultiplied
                                         : QImage::Format_RGBA8888));
    QImage picture;
    QColorSpace space;
    const QString broken = localized("Picture.decodeFailed").arg(QStringLiteral("JPEG XL"));
    for (;;) {
        switch (JxlDecoderProcessInput(decoder)) {
            case JXL_DEC_COLOR_ENCODING: {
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
                size_t needed = 0;
                if (picture.isNull() ||
                    JxlDecoderImageOutBufferSize(decoder, &format, &needed) != JXL_DEC_SUCCESS ||
                    needed != size_t(picture.sizeInBytes()) ||
                    JxlDecoderSetImageOutBuffer(decoder, &format, picture.bits(), needed) !=
                        JXL_DEC_SUCCESS) {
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
            case JXL_DEC_SUCCESS:
            case JXL_DEC_ERROR:
            default:
                error_ = broken;
                return {};
        }
    }
}

}  // namespace zv

/*
 * Turns the preview embedded in a camera RAW file into an upright QImage through libraw's C
 * interface. open() hands libraw the bytes and takes the orientation and the announced preview
 * size; read() then unpacks the preview, decodes or copies it, and turns it. Both work on the one
 * libraw handle in codec_, so open() has to succeed before read() is called. Failures come back as
 * false or a null image, while a data complaint from libraw only sets damaged_ and does not itself
 * stop the decode.
 */
#include "app/RawPreviewDecoder.h"

#include <libraw.h>

#include <QBuffer>
#include <QImageReader>
#include <QTransform>
#include <cstring>
#include <string>

#include "app/PictureLoader.h"
#include "app/Translations.h"
#include "platform/dispatch/Log.h"

namespace zv {

namespace {

// libraw's own handlers print to stderr; here a complaint marks the preview as damaged and is
// logged.
void dataError(void* decoder, const char* file, const int offset) {
    // The void pointer is the `this` that open() registered with the handler.
    static_cast<RawPreviewDecoder*>(decoder)->noteDataError(file, offset);
}
void memoryError(void* decoder, const char* file, const char* where) {
    (void)decoder;
    // Both names are checked because a std::string must not be built from a null pointer.
    platform::logMessage("picture", std::string("camera RAW out of memory in ") +
                                        (where ? where : "?") + " (" + (file ? file : "") + ")");
}

QString failure(int code) {
    if (code == LIBRAW_NO_THUMBNAIL) return localized("Picture.noPreview");
    return localized("Picture.decodeFailed").arg(QString::fromUtf8(libraw_strerror(code)));
}

}  // namespace

// Owns the libraw handle and closes it. libraw_init gives null when it cannot allocate, so open()
// and read() test `raw` before using it.
struct RawPreviewDecoder::Codec {
    libraw_data_t* raw = libraw_init(0);
    ~Codec() {
        if (raw) libraw_close(raw);
    }
};

RawPreviewDecoder::RawPreviewDecoder() : codec_(std::make_unique<Codec>()) {}

// Defaulted here, not in the header, because unique_ptr needs the complete Codec to delete it.
RawPreviewDecoder::~RawPreviewDecoder() = default;

bool RawPreviewDecoder::open(QByteArray bytes) {
    // Kept as a member because libraw goes on reading this buffer in read(), long after open() has
    // returned.
    bytes_ = std::move(bytes);
    libraw_data_t* raw = codec_->raw;
    if (!raw) {
        error_ = failure(LIBRAW_UNSPECIFIED_ERROR);
        return false;
    }
    // Set before the buffer is opened, so that complaints made while libraw parses the file are
    // caught too.
    libraw_set_dataerror_handler(raw, &dataError, this);
    libraw_set_memerror_handler(raw, &memoryError, this);
    // libraw reads the buffer only; its parameter is not const.
    if (const int code = libraw_open_buffer(raw, bytes_.data(), size_t(bytes_.size()));
        code != LIBRAW_SUCCESS) {
        error_ = failure(code);
        return false;
    }
    flip_ = raw->sizes.flip;
    // A quarter turn swaps the sides: a stored 1620 x 1080 with flip 6 is reported as 1080 x 1620,
    // with flip 3 unchanged. If either side is 0, size_ stays invalid.
    const QSize stored(raw->thumbnail.twidth, raw->thumbnail.theight);
    if (!stored.isEmpty()) size_ = (flip_ == 5 || flip_ == 6) ? stored.transposed() : stored;
    return true;
}

void RawPreviewDecoder::noteDataError(const char* file, int offset) {
    damaged_ = true;
    platform::logMessage("picture", std::string("camera RAW data error at ") +
                                        std::to_string(offset) + " (" + (file ? file : "") + ")");
}

QImage RawPreviewDecoder::read() {
    libraw_data_t* raw = codec_->raw;
    if (!raw) return {};
    if (const int code = libraw_unpack_thumb(raw); code != LIBRAW_SUCCESS) {
        error_ = failure(code);
        return {};
    }
    int code = LIBRAW_SUCCESS;
    // This block is separate from libraw's handle and must be released with
    // libraw_dcraw_clear_mem.
    libraw_processed_image_t* thumb = libraw_dcraw_make_mem_thumb(raw, &code);
    if (!thumb) {
        error_ = failure(code == LIBRAW_SUCCESS ? LIBRAW_NO_THUMBNAIL : code);
        return {};
    }
    QImage picture;
    if (thumb->type == LIBRAW_IMAGE_JPEG) {
        // Wraps the block without copying, so `thumb` has to stay allocated until the reader is
        // done.
        QByteArray jpeg = QByteArray::fromRawData(reinterpret_cast<const char*>(thumb->data),
                                                  qsizetype(thumb->data_size));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        // The RAW file's orientation counts, not one the preview may carry.
        reader.setAutoTransform(false);
        reader.setAllocationLimit(kPictureDecodeLimitMiB);
        picture = reader.read();
        if (picture.isNull()) error_ = localized("Picture.decodeFailed").arg(reader.errorString());
    } else if (thumb->type == LIBRAW_IMAGE_BITMAP && thumb->colors == 3 && thumb->bits == 8 &&
               thumb->data_size >= unsigned(thumb->width) * thumb->height * 3) {
        // Copied row by row because QImage pads its lines to a multiple of four bytes and libraw's
        // are packed: at width 161 a row is 483 bytes there and 484 here.
        picture = QImage(thumb->width, thumb->height, QImage::Format_RGB888);
        if (!picture.isNull())
            for (int y = 0; y < picture.height(); ++y)
                std::memcpy(picture.scanLine(y), thumb->data + qsizetype(y) * thumb->width * 3,
                            size_t(thumb->width) * 3);
    } else {
        error_ = localized("Picture.noPreview");
    }
    // `picture` owns its pixels by now, so the block can go before any of the returns below.
    libraw_dcraw_clear_mem(thumb);
    if (picture.isNull()) return {};
    // Positive angles turn clockwise, as y grows downwards. Cases 5 and 6 swap the sides just as
    // open() did for size_.
    switch (flip_) {
        case 3:
            return picture.transformed(QTransform().rotate(180));
        case 5:
            return picture.transformed(QTransform().rotate(-90));
        case 6:
            return picture.transformed(QTransform().rotate(90));
        default:
            return picture;
    }
}

}  // namespace zv

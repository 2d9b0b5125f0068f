#pragma once
// JPEG XL pictures through libjxl: the first frame, turned as the file's orientation says, with
// its colour profile (the file's ICC profile, or the one libjxl makes of its colour
// description), decoded on a few threads. Pictures of more than 8 bits a channel are decoded at
// 16. A file cut short is refused with a message of its own rather than shown in part.
#include <cstddef>
#include <memory>

#include "app/PictureDecoder.h"

namespace zv {

class JpegXlDecoder : public PictureDecoder {
  public:
    JpegXlDecoder();
    ~JpegXlDecoder() override;

    bool open(QByteArray bytes) override;
    QSize size() const override { return size_; }
    QImage read() override;

  private:
    // Where the decoding threads write the picture's rows.
    struct Rows {
        uchar* bits;
        qsizetype stride;
    };
    // libjxl's row callback (on its threads, side by side, each given other pixels): `pixels`
    // RGBA pixels of row `y` from column `x`, into the Rows as 32-bit pixels.
    static void takeRow(void* opaque, size_t x, size_t y, size_t pixels, const void* rgba);

    struct Codec;
    std::unique_ptr<Codec> codec_;  // libjxl's decoder and its threads
    QByteArray bytes_;              // its input, held until it is done
    QSize size_;
    bool alpha_ = false;
    bool premultiplied_ = false;
    bool deep_ = false;
};

}  // namespace zv

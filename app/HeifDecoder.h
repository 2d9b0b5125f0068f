#pragma once
// HEIF and AVIF pictures (a phone's HEIC photos, AVIF from the web) through libheif, with its
// HEVC (libde265) and AV1 (dav1d, aom) decoders: the primary picture, turned and cropped as the
// file's own transformations say, with its colour profile (an ICC profile, or the colour
// primaries and transfer of an nclx description) attached. Pictures of more than 8 bits a
// channel are decoded at 16.
#include <memory>

#include "app/PictureDecoder.h"

struct heif_context;
struct heif_image_handle;

namespace zv {

class HeifDecoder : public PictureDecoder {
  public:
    HeifDecoder();
    ~HeifDecoder() override;

    bool open(QByteArray bytes) override;
    QSize size() const override { return size_; }
    QImage read() override;

  private:
    QByteArray bytes_;  // what libheif reads from, without a copy of its own
    heif_context* context_ = nullptr;
    heif_image_handle* handle_ = nullptr;
    QSize size_;
};

}  // namespace zv

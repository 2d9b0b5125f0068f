#pragma once
// Camera RAW files (DNG, CR2, NEF, ARW) shown by the preview the camera embedded, through
// libraw: a JPEG or a bitmap, turned as the file's orientation says. The sensor data itself is
// not developed; a file without a preview is refused with a message saying so.
#include <memory>

#include "app/PictureDecoder.h"

namespace zv {

class RawPreviewDecoder : public PictureDecoder {
  public:
    RawPreviewDecoder();
    ~RawPreviewDecoder() override;

    bool open(QByteArray bytes) override;
    // The preview's size as the file gives it (invalid when it says none before unpacking).
    QSize size() const override { return size_; }
    QImage read() override;
    // libraw met data it could not read (at `offset` of the file it names).
    void noteDataError(const char* file, int offset);

  private:
    QByteArray bytes_;  // what libraw reads from
    struct Codec;
    std::unique_ptr<Codec> codec_;  // libraw's reader
    QSize size_;
    int flip_ = 0;  // libraw's orientation: 0 none, 3 half a turn, 5 a quarter left, 6 right
};

}  // namespace zv

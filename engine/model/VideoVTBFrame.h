#pragma once
#include <memory>

#include "engine/model/BufferProtocol.h"
#include "engine/model/ObjectQueueItem.h"

namespace zv {

// A decoded picture with its timing; the video view takes the pixel buffer.
class VideoVTBFrame final : public DecodedFrame {
  public:
    explicit VideoVTBFrame(Timebase tb, std::shared_ptr<BufferProtocol> pixelBuffer = nullptr)
        : DecodedFrame(tb), corePixelBuffer_(std::move(pixelBuffer)) {}

    const std::shared_ptr<BufferProtocol>& corePixelBuffer() const { return corePixelBuffer_; }
    void setCorePixelBuffer(std::shared_ptr<BufferProtocol> b) { corePixelBuffer_ = std::move(b); }

  private:
    std::shared_ptr<BufferProtocol> corePixelBuffer_;
};

}  // namespace zv

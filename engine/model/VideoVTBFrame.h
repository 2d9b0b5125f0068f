#pragma once
#include <memory>

#include "engine/model/BufferProtocol.h"
#include "engine/model/ObjectQueueItem.h"

namespace zv {

// A decoded picture with its timing; the video view takes the pixel buffer.
class VideoVTBFrame final : public MEFrame {
  public:
    explicit VideoVTBFrame(Timebase tb, std::shared_ptr<BufferProtocol> pixelBuffer = nullptr)
        : timebase_(tb), corePixelBuffer_(std::move(pixelBuffer)) {}

    int64_t duration() const override { return duration_; }
    int64_t size() const override { return size_; }
    int64_t position() const override { return position_; }
    Timebase timebase() const override { return timebase_; }
    void setTimebase(Timebase tb) override { timebase_ = tb; }
    void setPosition(int64_t p) override { position_ = p; }
    void setDuration(int64_t d) { duration_ = d; }
    void setSize(int64_t s) { size_ = s; }

    const std::shared_ptr<BufferProtocol>& corePixelBuffer() const { return corePixelBuffer_; }
    void setCorePixelBuffer(std::shared_ptr<BufferProtocol> b) { corePixelBuffer_ = std::move(b); }

  private:
    Timebase timebase_;
    int64_t duration_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;
    std::shared_ptr<BufferProtocol> corePixelBuffer_;
};

}  // namespace zv

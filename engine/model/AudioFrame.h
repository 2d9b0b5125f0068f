#pragma once
// Decoded audio: planar 32-bit float, one plane per output channel, in pooled plane buffers.
#include <memory>
#include <string>

#include "engine/model/ByteDataWrap.h"
#include "engine/model/ObjectQueueItem.h"

namespace zv {

class AudioFrame final : public MEFrame {
  public:
    // Plane buffers of at least bufferSize bytes each, reused from the pool when one is there.
    AudioFrame(int32_t bufferSize, int32_t channels);
    ~AudioFrame() override;
    AudioFrame(const AudioFrame&) = delete;
    AudioFrame& operator=(const AudioFrame&) = delete;

    static std::string poolKey(size_t planes) { return "AudioData_" + std::to_string(planes); }

    int64_t duration() const override { return duration_; }
    int64_t size() const override { return size_; }
    int64_t position() const override { return position_; }
    Timebase timebase() const override { return timebase_; }
    void setTimebase(Timebase tb) override { timebase_ = tb; }
    void setPosition(int64_t p) override { position_ = p; }
    void setDuration(int64_t d) { duration_ = d; }
    void setSize(int64_t s) { size_ = s; }

    int numberOfSamples() const { return numberOfSamples_; }
    void setNumberOfSamples(int n) { numberOfSamples_ = n; }
    ByteDataWrap& dataWrap() { return *dataWrap_; }
    const ByteDataWrap& dataWrap() const { return *dataWrap_; }

  private:
    Timebase timebase_{1, 1};
    int64_t duration_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;
    int numberOfSamples_ = 0;
    std::unique_ptr<ByteDataWrap> dataWrap_;
};

}  // namespace zv

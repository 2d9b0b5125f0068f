#pragma once
// Decoded audio: planar 32-bit float, one plane per output channel, in pooled plane buffers.
#include <memory>
#include <string>

#include "engine/model/ByteDataWrap.h"
#include "engine/model/ObjectQueueItem.h"

namespace zv {

class AudioFrame final : public DecodedFrame {
  public:
    // Plane buffers of at least bufferSize bytes each, reused from the pool when one is there.
    AudioFrame(int32_t bufferSize, int32_t channels);
    ~AudioFrame() override;
    AudioFrame(const AudioFrame&) = delete;
    AudioFrame& operator=(const AudioFrame&) = delete;

    static std::string poolKey(size_t planes) { return "AudioData_" + std::to_string(planes); }

    int numberOfSamples() const { return numberOfSamples_; }
    void setNumberOfSamples(int n) { numberOfSamples_ = n; }
    ByteDataWrap& dataWrap() { return *dataWrap_; }
    const ByteDataWrap& dataWrap() const { return *dataWrap_; }

  private:
    int numberOfSamples_ = 0;
    std::unique_ptr<ByteDataWrap> dataWrap_;
};

}  // namespace zv

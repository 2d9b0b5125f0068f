#pragma once
// The converter protocol: a decoded media-library frame in, an engine frame in the output shape
// out (planar float audio at the output rate and channel count; a picture behind BufferProtocol).
#include <memory>

#include "engine/model/ObjectQueueItem.h"
#include "engine/model/OrvPlayerErrorCode.h"

struct AVFrame;

namespace zv {

struct ConvertResult {
    std::shared_ptr<MEFrame> frame;  // null on failure
    ErrorPtr error;                  // set on failure
};

class Swresample {
  public:
    virtual ~Swresample() = default;
    virtual ConvertResult convertFrame(const AVFrame* frame, Timebase timebase) = 0;
    // Frees the conversion context; the converter is not used afterwards.
    virtual void releaseConverter() = 0;
};

}  // namespace zv

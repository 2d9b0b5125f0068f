#pragma once
#include <cstdint>

#include "engine/model/Timebase.h"

namespace zv {

// Everything that travels through a CircularBuffer. Position and duration are in the item's time
// base, size in bytes.
class ObjectQueueItem {
  public:
    virtual ~ObjectQueueItem() = default;
    virtual int64_t duration() const = 0;
    virtual int64_t size() const = 0;
    virtual int64_t position() const = 0;
};

// A decoded frame: carries its time base and lets the decoder set its position before queuing.
class MEFrame : public ObjectQueueItem {
  public:
    virtual Timebase timebase() const = 0;
    virtual void setTimebase(Timebase tb) = 0;
    virtual void setPosition(int64_t position) = 0;

    MediaTime presentationTime() const { return MediaTime::fromTimestamp(position(), timebase()); }
    double seconds() const { return timebase().seconds(position()); }
};

}  // namespace zv

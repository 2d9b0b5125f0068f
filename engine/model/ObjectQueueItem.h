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

// What every decoded frame carries besides its data: its time base, position and duration in
// that time base, and its size in bytes.
class DecodedFrame : public MEFrame {
  public:
    explicit DecodedFrame(Timebase tb) : timebase_(tb) {}

    int64_t duration() const override { return duration_; }
    int64_t size() const override { return size_; }
    int64_t position() const override { return position_; }
    Timebase timebase() const override { return timebase_; }
    void setTimebase(Timebase tb) override { timebase_ = tb; }
    void setPosition(int64_t p) override { position_ = p; }
    void setDuration(int64_t d) { duration_ = d; }
    void setSize(int64_t s) { size_ = s; }

  private:
    Timebase timebase_;
    int64_t duration_ = 0;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

}  // namespace zv

#pragma once
// A stream description that can build decoders: the media-library stream record and its time
// base. Travels with every demuxed packet.
#include <string>

#include "engine/model/MediaPlayerTrack.h"
#include "engine/model/Timebase.h"

struct AVStream;

namespace zv {

class TrackProtocol : public MediaPlayerTrack {
  public:
    virtual std::string description() const = 0;
    // Not owned; valid while the demuxer context that made it is open.
    virtual AVStream* stream() const = 0;
    virtual Timebase timebase() const = 0;
};

}  // namespace zv

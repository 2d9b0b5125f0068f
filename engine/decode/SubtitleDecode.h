#pragma once
// Decodes one subtitle stream with the media library's subtitle decoders: the text formats
// (SubRip, ASS/SSA, mov_text, WebVTT) come out as ASS dialogue lines under an ASS header the
// decoder makes; the bitmap formats (PGS, DVB, DVD) as palette rectangles, turned here into
// premultiplied BGRA. A packet that does not decode is skipped; the caller decides when a
// stream has failed often enough to be dropped.
//
// Threads: none of its own; one thread at a time (the read thread for an embedded stream, the
// loading thread for a file).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/OrvPlayerErrorCode.h"
#include "engine/model/SubtitleFeed.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVPacket;

namespace zv {

class SubtitleDecode {
  public:
    // `timebaseNum`/`timebaseDen`: the packets' time base. Text is UTF-8 (a file's text is
    // made so before it comes here). Null with `error` set when the codec is unknown or does not
    // open.
    static std::unique_ptr<SubtitleDecode> open(const AVCodecParameters* parameters,
                                                int timebaseNum, int timebaseDen, ErrorPtr& error);
    ~SubtitleDecode();
    SubtitleDecode(const SubtitleDecode&) = delete;
    SubtitleDecode& operator=(const SubtitleDecode&) = delete;

    // The ASS header (styles, play resolution) the events are laid out by.
    const std::string& header() const { return header_; }
    bool isBitmap() const { return isBitmap_; }
    // A bitmap stream's frame size (the picture size its rectangles are placed in).
    int frameWidth() const;
    int frameHeight() const;

    // Appends the events of `packet` to `out`; false when the packet did not decode.
    bool decode(const AVPacket& packet, std::vector<SubtitleEvent>& out);
    // After a seek: no state from before it.
    void flush();

  private:
    SubtitleDecode() = default;
    AVCodecContext* context_ = nullptr;
    std::string header_;
    bool isBitmap_ = false;
    int timebaseNum_ = 1;
    int timebaseDen_ = 1000;
};

}  // namespace zv

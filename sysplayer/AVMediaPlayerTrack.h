#pragma once
// One stream of the media OrvAVPlayer plays, described from playbin's view of it: the caps of the
// decoded stream and the stream's tags. A value record, except isEnabled, which asks the
// pipeline whether the stream is the current one of its kind.
#include <gst/gst.h>

#include <memory>

#include "engine/model/MediaPlayerTrack.h"
#include "sysplayer/PlaybinPlayer.h"

namespace zv {

class AVMediaPlayerTrack final : public MediaPlayerTrack {
  public:
    // The description of stream `index` of that media type; main thread.
    static std::shared_ptr<AVMediaPlayerTrack> make(const std::shared_ptr<PlaybinPlayer>& player,
                                                    MediaType type, int index);
    // Built from what playbin tells (either may be null): for tests and for make().
    static std::shared_ptr<AVMediaPlayerTrack> fromDescription(std::weak_ptr<PlaybinPlayer> player,
                                                               MediaType type, int index,
                                                               const GstCaps* caps,
                                                               const GstTagList* tags);

    // The track: which stream of which pipeline.
    int index() const { return index_; }

    std::string name() const override { return name_; }
    std::optional<std::string> language() const override { return language_; }
    MediaType mediaType() const override { return mediaType_; }
    uint32_t codecType() const override { return codecType_; }
    float nominalFrameRate() const override { return nominalFrameRate_; }
    double rotation() const override { return 0; }
    int64_t bitRate() const override { return 0; }
    std::pair<double, double> naturalSize() const override { return naturalSize_; }
    bool isEnabled() const override;
    // A text stream whose format turned out not to decode is listed but cannot be chosen.
    bool isPlayable() const override;
    int32_t bitDepth() const override { return bitDepth_; }
    std::optional<std::string> colorPrimaries() const override { return colorPrimaries_; }
    std::optional<std::string> transferFunction() const override { return transferFunction_; }
    std::optional<std::string> yCbCrMatrix() const override { return yCbCrMatrix_; }

    // The four-character code of a codec as GStreamer's codec tags name it; 0 when unknown.
    static uint32_t codecTypeFromTag(const std::string& codecTag);

  private:
    AVMediaPlayerTrack() = default;

    std::weak_ptr<PlaybinPlayer> player_;
    int index_ = 0;
    float nominalFrameRate_ = 24;
    uint32_t codecType_ = 0;
    std::pair<double, double> naturalSize_{0, 0};
    std::string name_;
    std::optional<std::string> language_;
    MediaType mediaType_ = MediaType::video;
    int32_t bitDepth_ = 8;
    std::optional<std::string> colorPrimaries_;
    std::optional<std::string> transferFunction_;
    std::optional<std::string> yCbCrMatrix_;
};

}  // namespace zv

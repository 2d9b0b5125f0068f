#pragma once
// The description of one stream of an opened file, built once by the media source. Every field
// but `isEnabled` is computed at construction; `isEnabled` follows the stream's discard setting.
//
// Threads: immutable after construction, so any thread may read it. `isEnabled` reads the
// stream's discard field, which the media source changes on its own thread; it is a hint for the
// host's track list.
#include <memory>

#include "engine/decode/TrackProtocol.h"
#include "engine/model/PictureLayout.h"

struct AVStream;

namespace zv {

class AssetTrack final : public TrackProtocol {
  public:
    // Null for a stream that is neither video, audio nor subtitle (it is not offered).
    static std::shared_ptr<AssetTrack> make(AVStream* stream);

    std::string name() const override { return name_; }
    std::optional<std::string> language() const override { return language_; }
    MediaType mediaType() const override { return mediaType_; }
    uint32_t codecType() const override { return codecType_; }
    float nominalFrameRate() const override { return nominalFrameRate_; }
    double rotation() const override { return rotation_; }
    int64_t bitRate() const override { return bitRate_; }
    std::pair<double, double> naturalSize() const override { return naturalSize_; }
    bool isEnabled() const override;
    int32_t bitDepth() const override { return bitDepth_; }
    std::optional<std::string> colorPrimaries() const override { return colorPrimaries_; }
    std::optional<std::string> transferFunction() const override { return transferFunction_; }
    std::optional<std::string> yCbCrMatrix() const override { return yCbCrMatrix_; }
    // Projection and stereo packing from the stream's spherical and stereo side data (MP4 sv3d
    // and st3d, Matroska Projection and StereoMode); flat and mono without them.
    PictureLayout pictureLayout() const { return pictureLayout_; }

    std::string description() const override { return name_; }
    AVStream* stream() const override { return stream_; }
    Timebase timebase() const override { return timebase_; }

  private:
    AssetTrack(AVStream* stream, MediaType type);

    std::string name_;
    std::optional<std::string> language_;
    AVStream* stream_;
    MediaType mediaType_;
    Timebase timebase_;
    float nominalFrameRate_ = 0;
    int64_t bitRate_ = 0;
    double rotation_ = 0;
    std::pair<double, double> naturalSize_{0, 0};
    int32_t bitDepth_ = 8;
    std::optional<std::string> colorPrimaries_;
    std::optional<std::string> transferFunction_;
    std::optional<std::string> yCbCrMatrix_;
    uint32_t codecType_ = 0;
    PictureLayout pictureLayout_;
};

}  // namespace zv

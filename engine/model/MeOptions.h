#pragma once
#include "engine/model/OrvOptions.h"

namespace zv {

// The application's options: snaps narrow pictures to the nearest of 5:4, 4:3 and 16:9, and
// plays the audio track in a preferred language (the system's) when there is one.
class MeOptions : public OrvOptions {
  public:
    std::optional<size_t> wantedAudioTrack(
        const std::vector<std::pair<int64_t, std::optional<std::string>>>& tracks) override;
    std::optional<std::pair<double, double>> displayAspectRatio(
        std::pair<double, double> size, std::pair<double, double> pixelAspect) override;
    bool usesDisplayLayer() override { return OrvOptions::usesDisplayLayer(); }
};

}  // namespace zv

#pragma once
#include "engine/model/OrvOptions.h"

namespace zv {

// The application's options: snaps narrow pictures to the nearest of 5:4, 4:3 and 16:9, and
// plays the audio track in a preferred language (the system's) when there is one.
class MeOptions : public OrvOptions {
  public:
    // Decodes with one thread per core rather than the decoder library's "auto" (a core more):
    // the player's own threads (reading, sound, drawing) already take that extra place, and on
    // two cores the third decoding thread cost 10-20 % of the decoding rate and held a picture
    // more in flight.
    MeOptions();
    std::optional<size_t> wantedAudioTrack(
        const std::vector<std::pair<int64_t, std::optional<std::string>>>& tracks) override;
    std::optional<std::pair<double, double>> displayAspectRatio(
        std::pair<double, double> size, std::pair<double, double> pixelAspect) override;
    bool usesDisplayLayer() override { return OrvOptions::usesDisplayLayer(); }
};

}  // namespace zv

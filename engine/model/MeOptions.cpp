#include "engine/model/MeOptions.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>

namespace zv {

MeOptions::MeOptions() {
    // The library's own limit for the threads it picks by itself.
    constexpr unsigned kMostThreads = 16;
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores > 0) decoderOptions["threads"] = std::to_string(std::min(cores, kMostThreads));
    smallPicturesOnOneThread = true;
}

std::optional<std::pair<double, double>> MeOptions::displayAspectRatio(
    std::pair<double, double> size, std::pair<double, double> pixelAspect) {
    // Only the vertical spacing enters (it cancels out): this is width / height of the pixel size.
    const double ratio = (size.first * pixelAspect.second) / (size.second * pixelAspect.second);
    if (ratio < 1.25) return std::pair{5.0, 4.0};
    if (ratio < 1.3333333333333333) return std::pair{4.0, 3.0};
    if (ratio < 1.7777777777777777) return std::pair{16.0, 9.0};
    return std::nullopt;  // as wide as 16:9 or wider, or undefined
}

std::optional<size_t> MeOptions::wantedAudioTrack(
    const std::vector<std::pair<int64_t, std::optional<std::string>>>& tracks) {
    const auto lower = [](std::string text) {
        for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].second) continue;
        const std::string language = lower(*tracks[i].second);
        for (const auto& wanted : preferredAudioLanguages)
            if (!wanted.empty() && lower(wanted) == language) return i;
    }
    // None: the default-marked stream, as the demuxer's best stream chooses it.
    return std::nullopt;
}

}  // namespace zv

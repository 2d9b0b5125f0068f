/*
 * Picks the decoder for a track. A video track is first offered to a hardware session on the given
 * backend; if none can be made, it gets software decoding, as tracks of other types do at once.
 * The reason for each video fallback is kept in a process-wide book, which can later be asked
 * about a decoder by its address.
 */
#include "engine/DecoderFactory.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/DecompressionSession.h"
#include "engine/OrvOptions.h"
#include "engine/SoftwareDecode.h"
#include "engine/TrackProtocol.h"
#include "engine/VideoHardwareDecode.h"

namespace zv {

namespace {

// Software video decoders the factory made and why, for the statistics; entries go when their
// decoder does. Any thread.
struct ReasonBook {
    std::mutex mutex;  // guards entries
    // Weak references, so being listed here does not keep a decoder alive.
    std::vector<std::pair<std::weak_ptr<DecodeProtocol>, std::string>> entries;

    void note(const std::shared_ptr<DecodeProtocol>& decoder, std::string reason) {
        std::lock_guard lock(mutex);
        // Dead entries are cleared only here, when the next one is added.
        std::erase_if(entries, [](const auto& e) { return e.first.expired(); });
        entries.emplace_back(decoder, std::move(reason));
    }
    // A dead entry locks to null, so a new decoder at a reused address cannot pick up an old
    // reason. Returns an empty string when nothing matches.
    std::string find(const DecodeProtocol& decoder) {
        std::lock_guard lock(mutex);
        for (const auto& [weak, reason] : entries)
            if (auto strong = weak.lock(); strong.get() == &decoder) return reason;
        return {};
    }
};

ReasonBook& reasonBook() {
    static ReasonBook book;
    return book;
}

}  // namespace

std::shared_ptr<DecodeProtocol> DecoderFactory::makeDecoder(
    const std::shared_ptr<TrackProtocol>& track, const std::shared_ptr<OrvOptions>& options) {
    return makeDecoderOn(track, options, platform::defaultVideoDecoderBackend());
}

// whyNotHardware may be null, and is written only when a video track falls back to software.
std::shared_ptr<DecodeProtocol> DecoderFactory::makeDecoderOn(
    const std::shared_ptr<TrackProtocol>& track, const std::shared_ptr<OrvOptions>& options,
    const std::shared_ptr<platform::VideoDecoderBackend>& backend, std::string* whyNotHardware) {
    if (track->mediaType() != MediaType::video)
        return std::make_shared<SoftwareDecode>(track, options);
    // Stands if the track has no stream; the failures below replace it.
    std::string reason = "no stream record";
    if (track->stream()) {
        // The session is built from a copy of the parameters, as every rebuild is.
        AVCodecParameters* copy = avcodec_parameters_alloc();
        if (copy && avcodec_parameters_copy(copy, track->stream()->codecpar) >= 0) {
            auto made = DecompressionSession::make(copy, *options, backend);
            // Freed before the result is looked at, so neither outcome leaks the copy.
            avcodec_parameters_free(&copy);
            if (made.session)
                return std::make_shared<VideoHardwareDecode>(track, options,
                                                             std::move(made.session), backend);
            reason = std::move(made.reason);
        } else {
            avcodec_parameters_free(&copy);
            reason = "out of memory";
        }
    }
    auto decoder = std::make_shared<SoftwareDecode>(track, options);
    // Must come before the next line, which moves the string away.
    if (whyNotHardware) *whyNotHardware = reason;
    reasonBook().note(decoder, std::move(reason));
    return decoder;
}

std::string DecoderFactory::whyNotHardware(const DecodeProtocol& decoder) {
    return reasonBook().find(decoder);
}

}  // namespace zv

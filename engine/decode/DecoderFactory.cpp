#include "engine/decode/DecoderFactory.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/decode/DecompressionSession.h"
#include "engine/decode/SoftwareDecode.h"
#include "engine/decode/TrackProtocol.h"
#include "engine/decode/VideoHardwareDecode.h"
#include "engine/model/OrvOptions.h"

namespace zv {

namespace {

// Software video decoders the factory made and why, for the statistics; entries go when their
// decoder does. Entries are matched by address and never locked, so a decoder is never destroyed
// (and its FFmpeg context freed) under the mutex. Any thread.
struct ReasonBook {
    struct Entry {
        const DecodeProtocol* decoder;
        std::weak_ptr<DecodeProtocol> alive;
        std::string reason;
    };
    std::mutex mutex;  // guards entries
    std::vector<Entry> entries;

    void note(const std::shared_ptr<DecodeProtocol>& decoder, std::string reason) {
        std::lock_guard lock(mutex);
        std::erase_if(entries, [](const Entry& e) { return e.alive.expired(); });
        entries.push_back({decoder.get(), decoder, std::move(reason)});
    }
    std::string find(const DecodeProtocol& decoder) {
        std::lock_guard lock(mutex);
        // Newest first: an address can only be reused after its old entry expired.
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->decoder == &decoder && !it->alive.expired()) return it->reason;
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

std::shared_ptr<DecodeProtocol> DecoderFactory::makeDecoderOn(
    const std::shared_ptr<TrackProtocol>& track, const std::shared_ptr<OrvOptions>& options,
    const std::shared_ptr<platform::VideoDecoderBackend>& backend, std::string* whyNotHardware) {
    if (track->mediaType() != MediaType::video)
        return std::make_shared<SoftwareDecode>(track, options);
    std::string reason = "no stream record";
    if (track->stream()) {
        // The session is built from a copy of the parameters, as every rebuild is.
        AVCodecParameters* copy = avcodec_parameters_alloc();
        if (copy && avcodec_parameters_copy(copy, track->stream()->codecpar) >= 0) {
            auto made = DecompressionSession::make(copy, *options, backend);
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
    if (whyNotHardware) *whyNotHardware = reason;
    reasonBook().note(decoder, std::move(reason));
    return decoder;
}

std::string DecoderFactory::whyNotHardware(const DecodeProtocol& decoder) {
    return reasonBook().find(decoder);
}

}  // namespace zv

#include "engine/DecoderFactory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/DecompressionSession.h"
#include "engine/OrvOptions.h"
#include "engine/SoftwareDecode.h"
#include "engine/TrackProtocol.h"

namespace zv {

std::shared_ptr<DecodeProtocol> DecoderFactory::makeDecoder(
    const std::shared_ptr<TrackProtocol>& track, const std::shared_ptr<OrvOptions>& options) {
    if (track->mediaType() == MediaType::video && track->stream()) {
        AVCodecParameters* copy = avcodec_parameters_alloc();
        if (copy && avcodec_parameters_copy(copy, track->stream()->codecpar) >= 0) {
            auto session = makeDecompressionSession(copy, *options);
            // A session becomes a VideoHardwareDecode once the hardware decoder lands; until then
            // makeDecompressionSession answers null and the software decoder takes the stream.
            (void)session;
        }
        avcodec_parameters_free(&copy);
    }
    return std::make_shared<SoftwareDecode>(track, options);
}

}  // namespace zv

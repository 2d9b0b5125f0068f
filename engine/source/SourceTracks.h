#pragma once
// The tracks of an opened file as the media source plays them: the description of every stream,
// and the pipelines of the video and the audio stream chosen to play. Made once by the demuxer's
// open operation, then published: never changed afterwards, so a thread that has seen them
// published reads them without a lock (the render clock and the buffering policy are handed them
// with every call).
//
// What does change is which streams the demuxer hands on, the streams' discard settings. Only the
// demuxer's own threads change them (SourceDemuxer); the host's track list reads them from others
// (AssetTrack::isEnabled), so every access of ours goes through setStreamEnabled and
// isStreamEnabled, which are atomic.
#include <memory>
#include <vector>

#include "engine/model/CapacityProtocol.h"
#include "engine/model/MediaType.h"
#include "engine/model/OrvOptions.h"
#include "engine/model/OrvPlayerErrorCode.h"

struct AVFormatContext;
struct AVStream;

namespace zv {

class AssetTrack;
class CodecCapacityDelegate;
class PlayerItemTrackProtocol;

struct SourceTracks {
    // Chooses the streams to play (what the options want, else FFmpeg's best stream, the audio
    // preferably of the video's program), turns every other stream off and makes the chosen
    // streams' pipelines, which report to `delegate`. Open thread.
    static SourceTracks make(AVFormatContext* formatCtx, const std::shared_ptr<OrvOptions>& options,
                             const std::weak_ptr<CodecCapacityDelegate>& delegate);

    // Every video, audio and subtitle stream, in stream order.
    std::vector<std::shared_ptr<AssetTrack>> assets;
    // The pipelines: the chosen video stream's, then the chosen audio stream's (either may be
    // missing); the same as capacities, made once, so a snapshot on the audio or draw thread
    // allocates nothing.
    std::vector<std::shared_ptr<PlayerItemTrackProtocol>> pipelines;
    std::vector<const CapacityProtocol*> capacities;
    std::shared_ptr<PlayerItemTrackProtocol> video;
    std::shared_ptr<PlayerItemTrackProtocol> audio;
    // The description of the video stream chosen at open.
    std::shared_ptr<AssetTrack> videoAsset;
    // Why the video or the audio stream chosen cannot be decoded (no decoder for its codec, or
    // the decoder would not open): it then has no pipeline, and its packets are not read. Null
    // when it plays, or when there is no such stream.
    ErrorPtr videoError;
    ErrorPtr audioError;

    // The capacities that count for buffering: every pipeline's, or, once the decoder of one of
    // them has failed and the other plays on alone, the other's.
    const std::vector<const CapacityProtocol*>& playing(bool videoFailed, bool audioFailed) const {
        if (videoFailed && !audioFailed) return withoutVideo;
        if (audioFailed && !videoFailed) return withoutAudio;
        return capacities;
    }
    std::vector<const CapacityProtocol*> withoutVideo;
    std::vector<const CapacityProtocol*> withoutAudio;
};

// Whether the demuxer hands on `stream`'s packets (its discard setting), written and read
// atomically.
void setStreamEnabled(AVStream* stream, bool enabled);
bool isStreamEnabled(const AVStream* stream);

}  // namespace zv

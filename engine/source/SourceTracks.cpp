/*
 * Sorts out the streams of an opened format context and builds what plays them. Every stream is
 * first switched off and described, then the video is chosen, then the audio, because the video's
 * index steers the audio choice. A chosen stream is switched on only once its pipeline reports no
 * decoder error, so packets are not requested for a stream that nothing decodes. The lists of
 * capacities are derived last, from the pipelines that were kept.
 */
#include "engine/source/SourceTracks.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/decode/AssetTrack.h"
#include "engine/pipeline/AsyncPlayerItemTrack.h"
#include "engine/pipeline/FFPlayerItemTrack.h"
#include "engine/pipeline/PlayerItemTrackProtocol.h"

namespace zv {

void setStreamEnabled(AVStream* stream, bool enabled) {
    // Relaxed order is enough: the flag stands alone and publishes no other data.
    __atomic_store_n(&stream->discard, enabled ? AVDISCARD_DEFAULT : AVDISCARD_ALL,
                     __ATOMIC_RELAXED);
}

bool isStreamEnabled(const AVStream* stream) {
    // Any discard level other than the default counts as off, not just AVDISCARD_ALL.
    return __atomic_load_n(&stream->discard, __ATOMIC_RELAXED) == AVDISCARD_DEFAULT;
}

namespace {

int streamIndexOf(const AssetTrack& t) { return t.stream()->index; }

std::vector<std::shared_ptr<AssetTrack>> ofType(const SourceTracks& tracks, MediaType type) {
    std::vector<std::shared_ptr<AssetTrack>> out;
    for (auto& t : tracks.assets)
        if (t->mediaType() == type) out.push_back(t);
    return out;
}

// One open: the format context, the options and the pipelines' delegate, and the tracks made.
struct Maker {
    AVFormatContext* formatCtx;
    // References to the arguments of make, so a Maker must not outlive that call.
    const std::shared_ptr<OrvOptions>& options;
    const std::weak_ptr<CodecCapacityDelegate>& delegate;
    SourceTracks tracks;

    std::shared_ptr<PlayerItemTrackProtocol> makePipeline(const std::shared_ptr<AssetTrack>& asset,
                                                          bool sync) {
        std::shared_ptr<PlayerItemTrackProtocol> track;
        if (sync)
            track = std::make_shared<FFPlayerItemTrack>(asset, options);
        else
            track = std::make_shared<AsyncPlayerItemTrack>(asset, options);
        track->setDelegate(delegate);
        return track;
    }

    // The index of the video stream chosen (-1 without one).
    int addVideoTrack() {
        auto videos = ofType(tracks, MediaType::video);
        int wanted = -1;
        if (!videos.empty()) {
            std::vector<int64_t> rates;
            for (auto& v : videos) rates.push_back(v->bitRate());
            // The answer is a position among the videos, not a stream index; one past the end is
            // ignored and FFmpeg chooses.
            if (auto idx = options->wantedVideoTrack(rates); idx && *idx < videos.size())
                wanted = streamIndexOf(*videos[*idx]);
        }
        // A negative result means no stream was found; the loop then matches nothing.
        const int index =
            av_find_best_stream(formatCtx, AVMEDIA_TYPE_VIDEO, wanted, -1, nullptr, 0);
        for (auto& v : videos) {
            if (streamIndexOf(*v) != index) continue;
            // Set before the decoder is checked, so the description remains even when videoError
            // is set and there is no pipeline.
            tracks.videoAsset = v;
            auto pipeline = makePipeline(v, options->syncDecodeVideo);
            // A picture no decoder here can show: the rest plays without it.
            if ((tracks.videoError = pipeline->decoderError())) break;
            setStreamEnabled(v->stream(), true);
            tracks.video = std::move(pipeline);
            tracks.pipelines.push_back(tracks.video);
            break;
        }
        // Returned even after a decoder error, so the audio still follows that video's program.
        return index;
    }

    void addAudioTrack(int videoIndex) {
        auto audios = ofType(tracks, MediaType::audio);
        int wanted = -1;
        if (!audios.empty()) {
            std::vector<std::pair<int64_t, std::optional<std::string>>> pairs;
            for (auto& a : audios) pairs.emplace_back(a->bitRate(), a->language());
            auto idx = options->wantedAudioIndex;
            // wantedAudioIndex counts audio streams only: with video at 0 and audio at 1 and 2, a
            // value of 1 means stream 2. Unset or out of range, it gives way to the choice by bit
            // rate and language.
            if (!idx || *idx >= audios.size()) idx = options->wantedAudioTrack(pairs);
            if (idx && *idx < audios.size()) wanted = streamIndexOf(*audios[*idx]);
        }
        // Unless the options want one, preferably an audio stream of the video's program.
        const int index =
            av_find_best_stream(formatCtx, AVMEDIA_TYPE_AUDIO, wanted, videoIndex, nullptr, 0);
        for (auto& a : audios) {
            if (streamIndexOf(*a) != index) continue;
            auto pipeline = makePipeline(a, options->syncDecodeAudio);
            // A sound no decoder here can play: the rest plays without it.
            if ((tracks.audioError = pipeline->decoderError())) break;
            setStreamEnabled(a->stream(), true);
            tracks.audio = std::move(pipeline);
            tracks.pipelines.push_back(tracks.audio);
            break;
        }
    }
};

}  // namespace

SourceTracks SourceTracks::make(AVFormatContext* formatCtx,
                                const std::shared_ptr<OrvOptions>& options,
                                const std::weak_ptr<CodecCapacityDelegate>& delegate) {
    Maker maker{formatCtx, options, delegate, {}};
    for (unsigned i = 0; i < formatCtx->nb_streams; ++i) {
        AVStream* st = formatCtx->streams[i];
        // Also covers streams that get no AssetTrack, which would otherwise still deliver packets.
        setStreamEnabled(st, false);
        if (auto track = AssetTrack::make(st)) maker.tracks.assets.push_back(std::move(track));
    }
    const int videoIndex = options->videoDisable ? -1 : maker.addVideoTrack();
    if (!options->audioDisable) maker.addAudioTrack(videoIndex);
    for (auto& t : maker.tracks.pipelines) {
        // Plain pointers: they stay valid while `pipelines` owns the objects, also when the struct
        // is moved.
        maker.tracks.capacities.push_back(t.get());
        // With both tracks, withoutVideo holds the audio and withoutAudio the video; with audio
        // alone, withoutAudio is empty.
        if (t != maker.tracks.video) maker.tracks.withoutVideo.push_back(t.get());
        if (t != maker.tracks.audio) maker.tracks.withoutAudio.push_back(t.get());
    }
    return std::move(maker.tracks);
}

}  // namespace zv

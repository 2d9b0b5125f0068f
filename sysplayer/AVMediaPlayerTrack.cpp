/*
 * Describes one stream of a PlaybinPlayer as a track, translating GStreamer caps and tags into the
 * names and codes our engine uses. make() fetches both from the player and fromDescription() fills
 * in the track once; whatever they do not tell stays at the field's default. Only the enabled and
 * playable answers are live: they ask the player again by stream index on each call.
 */
#include "sysplayer/AVMediaPlayerTrack.h"

#include <gst/tag/tag.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cctype>

#include "engine/convert/PixelFormatTables.h"
#include "platform/image/FourCC.h"
#include "sysplayer/PlaybinColour.h"

namespace zv {

namespace {

std::optional<std::string> tagString(const GstTagList* tags, const char* tag) {
    // GStreamer hands over an allocated copy, which has to be freed here once its text is in the
    // std::string.
    gchar* value = nullptr;
    if (!tags || !gst_tag_list_get_string(tags, tag, &value) || !value) return std::nullopt;
    std::string text(value);
    g_free(value);
    return text;
}

}  // namespace

uint32_t AVMediaPlayerTrack::codecTypeFromTag(const std::string& codecTag) {
    std::string tag = codecTag;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes beyond ASCII can be.
    std::transform(tag.begin(), tag.end(), tag.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    struct Entry {
        const char* contains;
        uint32_t code;
    };
    // GStreamer's codec descriptions (pbutils) by the part that names the codec.
    static const Entry table[] = {
        {"h.264", platform::fourCC("avc1")},   {"h264", platform::fourCC("avc1")},
        {"h.265", platform::fourCC("hvc1")},   {"h265", platform::fourCC("hvc1")},
        {"hevc", platform::fourCC("hvc1")},    {"aac", platform::fourCC("aac ")},
        {"layer 3", platform::fourCC(".mp3")}, {"mp3", platform::fourCC(".mp3")},
        {"opus", platform::fourCC("opus")},    {"vorbis", platform::fourCC("vorb")},
        {"flac", platform::fourCC("flac")},    {"vp8", platform::fourCC("vp08")},
        {"vp9", platform::fourCC("vp09")},     {"av1", platform::fourCC("av01")},
        {"ffv1", platform::fourCC("FFV1")},    {"mpeg-4 video", platform::fourCC("mp4v")},
    };
    // The first entry found anywhere in the text wins, so order matters when a description fits
    // several. "H.264 (High Profile)" is lowered and matches "h.264", giving avc1. An unknown
    // codec gives 0.
    for (const auto& entry : table)
        if (tag.find(entry.contains) != std::string::npos) return entry.code;
    return 0;
}

std::shared_ptr<AVMediaPlayerTrack> AVMediaPlayerTrack::make(
    const std::shared_ptr<PlaybinPlayer>& player, MediaType type, int index) {
    GstCaps* caps = player->streamCaps(PlaybinPlayer::streamKindOf(type), index);
    GstTagList* tags = player->streamTags(PlaybinPlayer::streamKindOf(type), index);
    auto track = fromDescription(player, type, index, caps, tags);
    // Both references belong to this method, and either may be null. fromDescription() only reads
    // them.
    if (caps) gst_caps_unref(caps);
    if (tags) gst_tag_list_unref(tags);
    return track;
}

std::shared_ptr<AVMediaPlayerTrack> AVMediaPlayerTrack::fromDescription(
    std::weak_ptr<PlaybinPlayer> player, MediaType type, int index, const GstCaps* caps,
    const GstTagList* tags) {
    std::shared_ptr<AVMediaPlayerTrack> track(new AVMediaPlayerTrack());
    // Held weakly, so a track that a caller keeps does not keep the player alive.
    track->player_ = std::move(player);
    track->index_ = index;
    track->mediaType_ = type;
    // Demuxers give two-letter codes where there is one; the three-letter (bibliographic) code
    // is what our engine reports from the container, so both players name tracks alike.
    if (auto code = tagString(tags, GST_TAG_LANGUAGE_CODE)) {
        // "de" becomes "ger". A code GStreamer does not know gives null and is kept as it came.
        // The result is also the track's name, so two tracks in one language share a name.
        const gchar* longCode = gst_tag_get_language_code_iso_639_2B(code->c_str());
        track->language_ = longCode ? std::string(longCode) : *code;
        track->name_ = *track->language_;
    }
    if (type != MediaType::video) track->nominalFrameRate_ = 0;

    const char* codecTag = type == MediaType::audio   ? GST_TAG_AUDIO_CODEC
                           : type == MediaType::video ? GST_TAG_VIDEO_CODEC
                                                      : GST_TAG_SUBTITLE_CODEC;
    auto codec = tagString(tags, codecTag);
    // The tag for the stream's own kind is preferred, the general codec tag is the fallback.
    if (!codec) codec = tagString(tags, GST_TAG_CODEC);
    if (codec) track->codecType_ = codecTypeFromTag(*codec);

    GstVideoInfo info;
    // The info is filled only when the caps parse as video, so nothing may read it outside this
    // block.
    if (type == MediaType::video && caps && gst_video_info_from_caps(&info, caps)) {
        track->naturalSize_ = {double(GST_VIDEO_INFO_WIDTH(&info)),
                               double(GST_VIDEO_INFO_HEIGHT(&info))};
        // GStreamer writes an unknown or variable rate as 0/1, which leaves the default standing.
        // 24000/1001 gives about 23.976.
        if (GST_VIDEO_INFO_FPS_N(&info) > 0 && GST_VIDEO_INFO_FPS_D(&info) > 0)
            track->nominalFrameRate_ =
                float(GST_VIDEO_INFO_FPS_N(&info)) / float(GST_VIDEO_INFO_FPS_D(&info));
        // Depth of the first component, for example 10 for I420_10LE.
        track->bitDepth_ = int32_t(GST_VIDEO_FORMAT_INFO_DEPTH(info.finfo, 0));
        // What the stream declares, named as our engine names it for the same file.
        const auto colour = playbin_colour::declaredColour(caps);
        track->colorPrimaries_ = colorPrimariesName(colour.primaries);
        track->transferFunction_ = transferFunctionName(colour.transfer);
        track->yCbCrMatrix_ = yCbCrMatrixName(colour.matrix);
    }
    return track;
}

// A track whose player has gone counts as not enabled.
bool AVMediaPlayerTrack::isEnabled() const {
    auto player = player_.lock();
    if (!player) return false;
    // Text streams are all read; the one the view is fed is the enabled one.
    if (mediaType_ == MediaType::subtitle) return player->subtitles().isStreamShown(index_);
    return player->currentStream(PlaybinPlayer::streamKindOf(mediaType_)) == index_;
}

bool AVMediaPlayerTrack::isPlayable() const {
    // Audio and video tracks count as playable without asking the player, even after it has gone.
    // Only subtitles depend on it.
    if (mediaType_ != MediaType::subtitle) return true;
    auto player = player_.lock();
    return player && player->subtitles().isStreamPlayable(index_);
}

}  // namespace zv

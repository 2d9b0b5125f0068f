/*
 * Turns a local media file's metadata into UTF-8 strings and a copy of its cover picture. The file
 * is opened through FFmpeg on a LocalFileInput, then two tag dictionaries are merged field by
 * field, the container's first and the first audio stream's after it. Each value passes through
 * toUtf8, which checks the bytes, converts them if needed and trims them. No state is kept between
 * calls, and everything returned is copied out before the FFmpeg context closes.
 */
#include "player/MediaTagReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <initializer_list>

#include "engine/model/LogLevel.h"
#include "engine/source/LocalFileInput.h"

namespace zv {

namespace {

// Walks the text one sequence at a time: the lead byte gives the number of continuation bytes and
// the smallest code point that length may encode. Empty text is valid.
bool isValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = uint8_t(text[i]);
        int extra;
        uint32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above ends up here.
            return false;
        }
        // A sequence cut off by the end of the text is invalid; this also keeps the reads below in
        // bounds.
        if (i + size_t(extra) >= text.size()) return false;
        // Keeps the lead byte's payload bits: 5, 4 or 3 of them for 1, 2 or 3 continuation bytes.
        // For C3 A9, 0x03 shifted by 6 plus 0x29 gives U+00E9.
        uint32_t code = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += size_t(extra) + 1;
    }
    return true;
}

// Latin-1 bytes equal their code points, so none needs more than two UTF-8 bytes: E9 becomes C3
// A9.
std::string latin1ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const auto c = uint8_t(ch);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The first of `keys` present in `dict` (FFmpeg's generic names; matching ignores case, so a
// Vorbis comment's "TITLE" is found as "title").
std::string tag(const AVDictionary* dict, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (const AVDictionaryEntry* entry = av_dict_get(dict, key, nullptr, 0)) {
            std::string value = MediaTagReader::toUtf8(entry->value ? entry->value : "");
            // A tag that is blank after trimming counts as absent, so the next key gets its turn.
            if (!value.empty()) return value;
        }
    return {};
}

std::string mimeTypeOf(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_PNG:
            return "image/png";
        // FFmpeg identifies JPEG stills by its Motion JPEG codec.
        case AV_CODEC_ID_MJPEG:
            return "image/jpeg";
        case AV_CODEC_ID_BMP:
            return "image/bmp";
        case AV_CODEC_ID_GIF:
            return "image/gif";
        case AV_CODEC_ID_WEBP:
            return "image/webp";
        case AV_CODEC_ID_TIFF:
            return "image/tiff";
        default:
            return {};
    }
}

}  // namespace

std::string MediaTagReader::toUtf8(const std::string& text) {
    std::string value = isValidUtf8(text) ? text : latin1ToUtf8(text);
    const auto blank = [](char c) { return c == ' ' || c == '\0' || c == '\t' || c == '\n'; };
    // Trimming follows conversion and removes only ASCII bytes, so it cannot split a multi-byte
    // character. All-blank text leaves begin equal to end and gives an empty string.
    size_t begin = 0, end = value.size();
    while (begin < end && blank(value[begin])) ++begin;
    while (end > begin && blank(value[end - 1])) --end;
    return value.substr(begin, end - begin);
}

std::optional<MediaTags> MediaTagReader::read(const std::string& pathOrUrl) {
    const std::string path = LocalFileInput::pathFromURL(pathOrUrl);
    if (path.empty()) return std::nullopt;
    int result = 0;
    // Declared outside the context's lifetime: it is destroyed on return, after the context that
    // reads through it has closed.
    auto input = LocalFileInput::open(path, nullptr, result);
    if (!input) return std::nullopt;
    AVFormatContext* context = avformat_alloc_context();
    if (!context) return std::nullopt;
    input->attach(context);
    // On failure this frees the context; the input stays ours and is freed after it.
    installFFmpegLogCallback();  // what the library says of a broken file is ours to log
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0) return std::nullopt;

    MediaTags tags;
    // Containers keep their tags on the file (ID3, FLAC, MP4, Matroska); Ogg keeps the Vorbis
    // comments on the stream they describe.
    const AVDictionary* sources[] = {context->metadata, nullptr};
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            sources[1] = context->streams[i]->metadata;
            break;
        }
    for (const AVDictionary* dict : sources) {
        if (!dict) continue;
        if (tags.title.empty()) tags.title = tag(dict, {"title"});
        // The fallback keys are tried within one dictionary before the next is consulted, so a
        // composer on the container wins over an artist on the audio stream.
        if (tags.artist.empty()) tags.artist = tag(dict, {"artist", "album_artist", "composer"});
        if (tags.album.empty()) tags.album = tag(dict, {"album"});
        if (tags.albumArtist.empty()) tags.albumArtist = tag(dict, {"album_artist"});
    }

    // The cover: the front cover when the file marks one, else its first attached picture.
    const AVStream* cover = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0)
            continue;
        const AVDictionaryEntry* kind = av_dict_get(stream->metadata, "comment", nullptr, 0);
        const bool front = kind && std::string(kind->value) == "Cover (front)";
        // The first picture is held as a fallback until a marked front cover replaces it and ends
        // the search.
        if (!cover || front) cover = stream;
        if (front) break;
    }
    if (cover) {
        const AVPacket& picture = cover->attached_pic;
        // The packet belongs to the stream, so its bytes must be copied before the context closes.
        tags.cover.assign(picture.data, picture.data + picture.size);
        tags.coverMimeType = mimeTypeOf(cover->codecpar->codec_id);
    }
    avformat_close_input(&context);
    return tags;
}

}  // namespace zv

/*
 * Makes subtitle tracks from a film's stream or from a whole file, and finds the files that belong
 * to a film. A file's bytes are converted to UTF-8 and served to FFmpeg's demuxer from memory
 * through read and seek callbacks; the packets of the first subtitle stream are then decoded into
 * the track's events. Loading returns a track even on failure, marked broken and with the error
 * set, so callers must look at those and not for null. The search beside the film goes by file
 * names and does not read the contents.
 */
#include "engine/source/SubtitleTrack.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/decode/AssetTrack.h"
#include "engine/decode/SubtitleDecode.h"
#include "engine/model/LocalizedStrings.h"
#include "engine/source/SubtitleText.h"

namespace zv {

namespace {
// A subtitle file larger than this is not read (no real one comes near it).
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
// The I/O buffer the demuxer reads the file's text through.
constexpr int kReadBufferBytes = 64 * 1024;

const char* const kExtensions[] = {".srt", ".ass", ".ssa", ".vtt"};

// Ignores case, so "Film.SRT" passes. The name must be longer than the extension: a file called
// just ".srt" does not count.
bool hasSubtitleExtension(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* ext) {
        const size_t n = std::strlen(ext);
        return lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0;
    });
}

// The file's text, as UTF-8, read by the demuxer from memory.
struct MemoryText {
    std::string text;
    // Never exceeds text.size(), because read advances by at most what is left and seek refuses
    // anything beyond; the unsigned subtraction in read relies on this.
    size_t at = 0;
    static int read(void* opaque, uint8_t* buf, int size) {
        auto* self = static_cast<MemoryText*>(opaque);
        const size_t left = self->text.size() - self->at;
        // FFmpeg expects this code at the end of the data, not a count of 0.
        if (left == 0) return AVERROR_EOF;
        const size_t n = std::min(left, size_t(size));
        std::memcpy(buf, self->text.data() + self->at, n);
        self->at += n;
        return int(n);
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemoryText*>(opaque);
        // A query for the total length, which must not move the position.
        if (whence == AVSEEK_SIZE) return int64_t(self->text.size());
        int64_t to = offset;
        // AVSEEK_FORCE is a flag that may be combined with the origin, so it is masked out before
        // comparing. With SEEK_SET the offset is used as it is.
        if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) to += int64_t(self->at);
        if ((whence & ~AVSEEK_FORCE) == SEEK_END) to += int64_t(self->text.size());
        // The very end is a valid position; the next read there reports the end of the data.
        if (to < 0 || to > int64_t(self->text.size())) return AVERROR(EINVAL);
        self->at = size_t(to);
        return to;
    }
};

// Decodes the whole text; the error when no stream of it decodes.
ErrorPtr decodeText(MemoryText& memory, const std::string& path, std::string& header,
                    std::vector<SubtitleEvent>& events) {
    // Has to come from av_malloc, as the I/O context may free this buffer and put another in its
    // place.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferBytes));
    if (!buffer) return makeError(OrvPlayerErrorCode::subtitleUnParse);
    AVIOContext* io = avio_alloc_context(buffer, kReadBufferBytes, 0, &memory, &MemoryText::read,
                                         nullptr, &MemoryText::seek);
    if (!io) {
        // Without a context nothing else owns the buffer yet.
        av_free(buffer);
        return makeError(OrvPlayerErrorCode::subtitleUnParse);
    }
    AVFormatContext* format = avformat_alloc_context();
    ErrorPtr error;
    if (format) {
        format->pb = io;
        // Tells FFmpeg that the I/O context belongs to the caller, so closing the input leaves it
        // alone and it is freed at the end of this function.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The name helps the probe tell the text formats apart.
        int result = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        // A failed open has already freed the context and set the pointer to null. Closing the
        // input does the same, so the avformat_free_context below gets null on both paths, which
        // it accepts.
        if (result < 0) {
            error = makeError(OrvPlayerErrorCode::subtitleUnParse, result);
        } else {
            int index = -1;
            for (unsigned i = 0; i < format->nb_streams; ++i)
                if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
                    index = int(i);
                    break;
                }
            if (index < 0) error = makeError(OrvPlayerErrorCode::subtitleFormatUnSupport);
            std::unique_ptr<SubtitleDecode> decoder;
            if (index >= 0) {
                const AVStream* s = format->streams[index];
                decoder =
                    SubtitleDecode::open(s->codecpar, s->time_base.num, s->time_base.den, error);
            }
            if (decoder) {
                header = decoder->header();
                AVPacket* packet = av_packet_alloc();
                int failures = 0;
                // Any negative result ends the loop, a read error just like the end of the file;
                // what was decoded until then is kept.
                while (packet && av_read_frame(format, packet) >= 0) {
                    if (packet->stream_index == index && !decoder->decode(*packet, events))
                        ++failures;
                    av_packet_unref(packet);
                }
                av_packet_free(&packet);
                // Single bad packets are tolerated as long as some event came out. With no events
                // and no failures, as in a file without cues, the track is empty but not broken.
                if (events.empty() && failures > 0)
                    error = makeError(OrvPlayerErrorCode::subtitleUnParse);
            }
            avformat_close_input(&format);
        }
        avformat_free_context(format);
    } else {
        error = makeError(OrvPlayerErrorCode::formatCreate);
    }
    // Freed through the context, since its buffer may no longer be the one allocated above;
    // avio_context_free does not free it.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return error;
}
}  // namespace

SubtitleTrack::SubtitleTrack(std::shared_ptr<AssetTrack> asset, bool isDefault, bool isForced)
    : asset_(std::move(asset)), isDefault_(isDefault), isForced_(isForced) {
    // Without an asset the name and language stay empty and the track counts as a file.
    if (asset_) {
        name_ = asset_->name();
        language_ = asset_->language();
    }
}

std::shared_ptr<SubtitleTrack> SubtitleTrack::fromFile(const std::string& path,
                                                       std::optional<std::string> language,
                                                       ErrorPtr& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in || size > kMaxFileBytes) {
        // The constructor is private, which rules out make_shared. Even this broken track gets its
        // name and language, so it can still be listed.
        std::shared_ptr<SubtitleTrack> track(new SubtitleTrack);
        track->name_ = std::filesystem::path(path).filename().string();
        if (language) track->language_ = LocalizedStrings::localized(*language);
        error = makeError(OrvPlayerErrorCode::subtitleUnParse);
        track->markBroken();
        return track;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromBytes(bytes, path, std::move(language), error);
}

std::shared_ptr<SubtitleTrack> SubtitleTrack::fromBytes(std::string_view bytes,
                                                        const std::string& fileName,
                                                        std::optional<std::string> language,
                                                        ErrorPtr& error) {
    std::shared_ptr<SubtitleTrack> track(new SubtitleTrack);
    track->name_ = std::filesystem::path(fileName).filename().string();
    if (language) track->language_ = LocalizedStrings::localized(*language);
    // Must outlive decodeText, whose I/O context points at it; that context is gone when the call
    // returns.
    MemoryText memory{subtitleTextAsUtf8(bytes), 0};
    error = decodeText(memory, fileName, track->header_, track->events_);
    if (error) {
        // A broken track offers no events, even if some were decoded before the error.
        track->events_.clear();
        track->markBroken();
    }
    return track;
}

std::optional<std::string> SubtitleTrack::languageOfFileName(const std::string& fileName,
                                                             const std::string& filmBaseName) {
    // "<base>.<lang>.<ext>": what lies between the base and the extension.
    if (fileName.size() <= filmBaseName.size() + 1 ||
        fileName.compare(0, filmBaseName.size(), filmBaseName) != 0 ||
        fileName[filmBaseName.size()] != '.')
        return std::nullopt;
    const std::string rest = fileName.substr(filmBaseName.size() + 1);
    const size_t dot = rest.rfind('.');
    // "film.srt" leaves "srt", which has no dot and so no language. "film.en.forced.srt" leaves
    // "en.forced.srt", whose last dot is at 9, giving "en.forced" and then "en".
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string middle = rest.substr(0, dot);
    // "film.en.forced.srt" and the like: the language is the first part.
    if (const size_t inner = middle.find('.'); inner != std::string::npos) middle.resize(inner);
    const bool letters =
        std::all_of(middle.begin(), middle.end(), [](unsigned char c) { return std::isalpha(c); });
    // The length test also catches an empty middle, for which all_of is true.
    if (!letters || middle.size() < 2 || middle.size() > 3) return std::nullopt;
    std::transform(middle.begin(), middle.end(), middle.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return middle;
}

std::vector<SubtitleTrack::SideFile> SubtitleTrack::sideFiles(const std::string& filmPath) {
    namespace fs = std::filesystem;
    std::vector<SideFile> found;
    const fs::path film(filmPath);
    const std::string base = film.stem().string();
    std::error_code ec;
    // A bare file name has no parent, so the current directory is searched. With the error code, a
    // directory that cannot be opened gives an empty list instead of an exception.
    fs::directory_iterator it(film.has_parent_path() ? film.parent_path() : fs::path("."), ec);
    if (ec || base.empty()) return found;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // The dot right after the base keeps "film2.srt" away from "film.mkv"; the size is tested
        // before that character is read.
        if (!hasSubtitleExtension(name) || name.compare(0, base.size(), base) != 0 ||
            name.size() <= base.size() || name[base.size()] != '.')
            continue;
        if (!entry.is_regular_file(ec)) continue;
        found.push_back({entry.path().string(), languageOfFileName(name, base)});
    }
    // Directory iteration has no defined order, so sorting makes the result repeatable.
    std::sort(found.begin(), found.end(),
              [](const SideFile& a, const SideFile& b) { return a.path < b.path; });
    return found;
}

}  // namespace zv

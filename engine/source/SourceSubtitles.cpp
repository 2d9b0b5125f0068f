/*
 * Turns a film's subtitle streams and subtitle files into one list of tracks and feeds the shown
 * one to the renderer. `tracksMade` opens the decoders, fills the tables keyed by stream index and
 * picks the first track. From then on `packet` stores what the read loop hands over and passes
 * decoded events to the feed when their track is shown. `show` restarts the feed from what was
 * stored, and bitmap streams go through `replay`, which decodes stored packets again. Decoding
 * happens with `mutex_` released, so `shown_` is compared again under the lock before decoded
 * events enter the feed.
 */
#include "engine/source/SourceSubtitles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/decode/AssetTrack.h"
#include "engine/decode/SubtitleDecode.h"
#include "engine/source/SourceTracks.h"
#include "platform/dispatch/Log.h"

namespace zv {

namespace {
constexpr const char* kLogCategory = "subtitles";
// The frame of bitmap subtitles that say nothing of it, in a film without pictures.
constexpr std::pair<int, int> kBitmapFrameFallback{1920, 1080};

// A null error is legal here and gives a placeholder text, so log lines can be built without a
// check.
std::string describe(const ErrorPtr& error) {
    return error ? error->description() : std::string("unknown");
}
}  // namespace

// Both are defined here, where SubtitleDecode is a complete type: the header only forward-declares
// it, and destroying the `unique_ptr` members needs its full definition.
SourceSubtitles::SourceSubtitles() = default;
SourceSubtitles::~SourceSubtitles() = default;

// Works in three steps: build the track list, choose the initial track, then publish the list and
// show the choice. `decoders_`, `headers_`, `frameSizes_` and `fonts_` are filled without
// `mutex_`, which holds only because nothing else uses this object yet.
std::vector<std::shared_ptr<AssetTrack>> SourceSubtitles::tracksMade(
    AVFormatContext* formatCtx, const SourceTracks& tracks, const std::string& filmPath,
    const std::vector<std::string>& extraFiles, bool disabled,
    const std::optional<OrvOptions::WantedSubtitles>& wanted) {
    std::vector<std::shared_ptr<SubtitleTrack>> made;
    std::vector<std::shared_ptr<AssetTrack>> read;
    // A stream whose decoder does not open still gets its track, marked broken. Places in the list
    // therefore do not shift, and `wanted->index` counts such tracks too.
    for (const auto& asset : tracks.assets) {
        if (asset->mediaType() != MediaType::subtitle) continue;
        const AVStream* stream = asset->stream();
        auto track = std::make_shared<SubtitleTrack>(
            asset, (stream->disposition & AV_DISPOSITION_DEFAULT) != 0,
            (stream->disposition & AV_DISPOSITION_FORCED) != 0);
        ErrorPtr error;
        auto decoder = SubtitleDecode::open(stream->codecpar, stream->time_base.num,
                                            stream->time_base.den, error);
        if (decoder) {
            if (decoder->isBitmap()) {
                // Rectangles are placed in the stream's frame; one that does not say its size
                // is taken to cover the picture.
                std::pair<int, int> size{decoder->frameWidth(), decoder->frameHeight()};
                // The size falls back in steps: the decoder's own, then the video's natural size,
                // then 1920x1080. One missing dimension is enough to replace both, so width and
                // height come from the same source.
                if ((size.first <= 0 || size.second <= 0) && tracks.videoAsset)
                    size = {int(tracks.videoAsset->naturalSize().first),
                            int(tracks.videoAsset->naturalSize().second)};
                if (size.first <= 0 || size.second <= 0) size = kBitmapFrameFallback;
                // This entry is also what `isBitmap` tests, so each bitmap stream must get one,
                // even when its size is a fallback.
                frameSizes_[stream->index] = size;
            } else {
                headers_[stream->index] = decoder->header();
            }
            if (decoder->isBitmap()) {
                // A second decoder for kept packets: the live one keeps the read's state.
                ErrorPtr ignored;
                // If this second open fails the track stays usable: `replay` finds no decoder and
                // returns, while packets decoded live still reach the feed.
                if (auto again = SubtitleDecode::open(stream->codecpar, stream->time_base.num,
                                                      stream->time_base.den, ignored)) {
                    std::lock_guard lock(replayMutex_);
                    replayDecoders_[stream->index] = std::move(again);
                }
            }
            decoders_[stream->index].decoder = std::move(decoder);
            // With `disabled` the tracks are still listed, but no stream is handed to the read
            // loop, so nothing is decoded or kept for them.
            if (!disabled) read.push_back(asset);
        } else {
            track->markBroken();
            platform::logMessage(kLogCategory, "subtitle stream " + std::to_string(stream->index) +
                                                   " dropped: " + describe(error));
        }
        made.push_back(std::move(track));
    }
    if (formatCtx) {
        for (unsigned i = 0; i < formatCtx->nb_streams; ++i) {
            const AVStream* s = formatCtx->streams[i];
            const AVCodecParameters* par = s->codecpar;
            // An attachment's bytes are carried in `extradata`; one without any has nothing to
            // offer the renderer.
            if (par->codec_type != AVMEDIA_TYPE_ATTACHMENT || !par->extradata ||
                par->extradata_size <= 0)
                continue;
            const AVDictionaryEntry* name = av_dict_get(s->metadata, "filename", nullptr, 0);
            const AVDictionaryEntry* mime = av_dict_get(s->metadata, "mimetype", nullptr, 0);
            // The codec id or the MIME type is enough on its own, so a font with an unrecognised
            // codec id is still found if its type contains "font".
            const bool font = par->codec_id == AV_CODEC_ID_TTF ||
                              par->codec_id == AV_CODEC_ID_OTF ||
                              (mime && std::string(mime->value).find("font") != std::string::npos);
            if (!font) continue;
            // The bytes are copied, so the fonts do not depend on the format context's lifetime.
            // An unnamed attachment is called after its stream index, such as "font3".
            fonts_.push_back({name ? name->value : "font" + std::to_string(i),
                              std::string(reinterpret_cast<const char*>(par->extradata),
                                          size_t(par->extradata_size))});
        }
    }
    // The film's streams first, then the files beside it, then those asked for.
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    // The order of this list matters: the test for asked files below relies on `extraFiles` coming
    // last.
    for (auto& side : SubtitleTrack::sideFiles(filmPath))
        files.emplace_back(side.path, side.language);
    for (auto& extra : extraFiles) files.emplace_back(extra, std::nullopt);
    std::vector<std::shared_ptr<SubtitleTrack>> asked;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& [path, language] = files[i];
        ErrorPtr error;
        auto track = SubtitleTrack::fromFile(path, language, error);
        if (error) platform::logMessage(kLogCategory, path + " dropped: " + describe(error));
        // True for the last `extraFiles.size()` entries. With two side files and one extra,
        // `files.size()` is 3: i = 1 gives 2 >= 3, false, and i = 2 gives 3 >= 3, true.
        if (i + extraFiles.size() >= files.size()) asked.push_back(track);
        made.push_back(std::move(track));
    }

    std::shared_ptr<SubtitleTrack> initial;
    // What the host carries over from the user: nothing shown, or a track by its place, or by
    // its language; the film's own choice when the track is not there.
    bool chosen = false;
    if (!disabled && wanted) {
        if (wanted->off) {
            // `initial` stays null while `chosen` becomes true, which skips the film's own choice
            // below: the user's wish for no subtitles beats a forced track.
            chosen = true;
        } else if (wanted->index && *wanted->index < made.size() &&
                   made[*wanted->index]->isPlayable()) {
            initial = made[*wanted->index];
        } else {
            // The cast is needed because `std::tolower` is undefined for negative values, which a
            // plain `char` can hold for non-ASCII bytes.
            const auto lower = [](std::string text) {
                for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
                return text;
            };
            // The languages are tried in the order given and the outer loop is over them, so an
            // earlier language wins even if a later one matches a track nearer the top of the
            // list. This is also reached when the wanted index is out of range or its track is
            // broken.
            for (const auto& language : wanted->languages) {
                auto it = std::find_if(made.begin(), made.end(), [&](auto& t) {
                    return t->isPlayable() && t->language() &&
                           lower(*t->language()) == lower(language);
                });
                if (it != made.end()) {
                    initial = *it;
                    break;
                }
            }
        }
        chosen = chosen || initial;
    }
    if (!disabled && !chosen) {
        // Returns the first playable track that meets the condition, so ties go to list order:
        // film streams, side files, then asked files.
        auto pick = [&](auto wantedTrack) {
            auto it = std::find_if(made.begin(), made.end(),
                                   [&](auto& t) { return t->isPlayable() && wantedTrack(*t); });
            return it == made.end() ? nullptr : *it;
        };
        initial = pick([](const SubtitleTrack& t) { return t.isForced(); });
        if (!initial) initial = pick([](const SubtitleTrack& t) { return t.isDefault(); });
        // A file given on the command line is asked for: shown.
        if (!initial)
            initial = pick([&](const SubtitleTrack& t) {
                return std::any_of(asked.begin(), asked.end(),
                                   [&](auto& a) { return a.get() == &t; });
            });
    }
    {
        // The list must be published before `show`, which refuses a track it does not find in
        // `tracks_`.
        std::lock_guard lock(mutex_);
        tracks_ = std::move(made);
    }
    if (initial) show(initial);
    return read;
}

// Bitmap and text streams part ways here. A bitmap packet is stored first and decoded only if its
// track is shown; a text packet is always decoded and its events stored.
void SourceSubtitles::packet(const AssetTrack& asset, const AVPacket& packet, int64_t positionMs) {
    const int index = asset.stream()->index;
    // Uses `find` so that a stream without a decoder is ignored rather than given an empty entry
    // whose null decoder would then be called.
    auto it = decoders_.find(index);
    if (it == decoders_.end()) return;
    auto track = trackOf(asset);
    if (!track || !track->isPlayable()) return;
    const bool bitmap = isBitmap(index);
    // A bitmap stream not shown is only kept: its pictures are decoded when it is chosen.
    if (bitmap && !keepPacket(asset, *track, packet, positionMs)) return;
    std::vector<SubtitleEvent> events;
    StreamDecode& stream = it->second;
    // Runs without `mutex_`, so a slow decode does not block callers that list or switch tracks.
    if (!stream.decoder->decode(packet, events)) {
        // Only an unbroken run counts: seven failures and one success start again from zero, while
        // the eighth failure in a row marks the track broken, and its later packets are turned
        // away above.
        if (++stream.failuresInARow >= kMaxFailuresInARow) {
            track->markBroken();
            platform::logMessage(kLogCategory, "subtitle stream " + std::to_string(index) +
                                                   " dropped: its packets do not decode");
            if (track == shown()) hide();
        }
        return;
    }
    stream.failuresInARow = 0;
    if (events.empty()) return;
    std::lock_guard lock(mutex_);
    if (bitmap) {
        // The feed holds a picture read again once.
        if (shown_ == track) feed_->add(std::move(events), positionMs);
        return;
    }
    Kept& kept = kept_[index];
    std::vector<SubtitleEvent> fresh;
    for (auto& e : events)
        if (kept.seen.insert(subtitleEventKey(e)).second) fresh.push_back(std::move(e));
    if (fresh.empty()) return;
    // Must come before the move into the feed below, since it copies from `fresh`.
    keepEvents_Locked(kept, fresh, positionMs);
    if (shown_ == track) feed_->add(std::move(fresh), positionMs);
}

// Appends the new events and, once a bound is passed, trims the whole list by distance from
// playback. The caller holds `mutex_`, and `fresh` is left intact for the feed.
void SourceSubtitles::keepEvents_Locked(Kept& kept, std::vector<SubtitleEvent>& fresh,
                                        int64_t positionMs) {
    for (const auto& e : fresh) kept.bytes += SubtitleFeed::bytesOf(e);
    kept.events.insert(kept.events.end(), fresh.begin(), fresh.end());
    if (kept.events.size() <= kMaxEventsPerStream && kept.bytes <= keptBytesPerStream_) return;
    // The nearest to the playback position stay, within three quarters of the bounds (so that
    // this is not done again at every event).
    auto distance = [positionMs](const SubtitleEvent& e) {
        return std::llabs(e.startMs - positionMs);
    };
    std::stable_sort(kept.events.begin(), kept.events.end(),
                     [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
    size_t count = 0, bytes = 0;
    // Takes the nearest events until either limit is reached. With a bound of 8 MB, trimming stops
    // at 6 MB, leaving 2 MB of room before the next sort. The list is left in order of distance,
    // not of time.
    while (count < kept.events.size() && count < kMaxEventsPerStream / 4 * 3) {
        const size_t n = SubtitleFeed::bytesOf(kept.events[count]);
        if (bytes + n > keptBytesPerStream_ / 4 * 3) break;
        bytes += n;
        ++count;
    }
    kept.events.resize(count);
    kept.bytes = bytes;
    // The keys are rebuilt from the survivors, so a dropped event is accepted again if a later
    // seek reads it once more.
    kept.seen.clear();
    for (const auto& e : kept.events) kept.seen.insert(subtitleEventKey(e));
}

bool SourceSubtitles::keepPacket(const AssetTrack& asset, const SubtitleTrack& track,
                                 const AVPacket& packet, int64_t positionMs) {
    const AVStream* stream = asset.stream();
    // Some packets carry only a decoding time, which then stands in for the start.
    const int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    std::lock_guard lock(mutex_);
    const bool shown = shown_.get() == &track;
    // Without any time the packet cannot be placed in the map, so it is not kept, but it is still
    // decoded if its track is shown.
    if (pts == AV_NOPTS_VALUE) return shown;
    // Keys are in milliseconds to compare with playback positions: with a time base of 1/90000, a
    // pts of 450000 becomes 5000.
    const int64_t ms = av_rescale_q(pts, stream->time_base, AVRational{1, 1000});
    // The place in the file tells apart packets of one start (a display set in pieces).
    const std::pair<int64_t, int64_t> key{ms, packet.pos >= 0 ? packet.pos : -int64_t(packet.size)};
    Kept& kept = kept_[stream->index];
    if (kept.packets.count(key)) return shown;
    auto copy = std::make_shared<KeptPacket>();
    // The payload is copied because it must outlive this call, and the padding is there because
    // FFmpeg's decoders may read past the end of the data.
    copy->data.assign(packet.data, packet.data + packet.size);
    copy->data.resize(size_t(packet.size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    copy->size = packet.size;
    copy->pts = pts;
    copy->duration = packet.duration;
    kept.bytes += sizeof(KeptPacket) + copy->data.size();
    kept.packets.emplace(key, std::move(copy));
    // Beyond the bound the packet farthest from the playback position goes (the first or the
    // last by time), which may be the one just read.
    while (kept.bytes > keptBytesPerStream_ && kept.packets.size() > 1) {
        auto first = kept.packets.begin();
        auto last = std::prev(kept.packets.end());
        auto far =
            std::llabs(first->first.first - positionMs) > std::llabs(last->first.first - positionMs)
                ? first
                : last;
        kept.bytes -= sizeof(KeptPacket) + far->second->data.size();
        kept.packets.erase(far);
    }
    return shown;
}

// Works in three stages: collect packets under `mutex_`, decode them under `replayMutex_`, then
// hand over the pictures under `mutex_` again. The two locks are never nested. File and text
// tracks return early.
void SourceSubtitles::replay(const std::shared_ptr<SubtitleTrack>& track, int64_t positionMs) {
    if (!track || track->isFile()) return;
    const int index = track->asset()->stream()->index;
    if (!isBitmap(index)) return;
    std::vector<std::shared_ptr<const KeptPacket>> window;
    {
        std::lock_guard lock(mutex_);
        auto kept = kept_.find(index);
        if (kept == kept_.end() || kept->second.packets.empty()) return;
        const auto& packets = kept->second.packets;
        // From a little before the last packet that began at the position.
        auto at = packets.upper_bound({positionMs, std::numeric_limits<int64_t>::max()});
        if (at != packets.begin()) --at;
        // With packets at 30000, 42000 and 70000 and playback at 60000, the last one begun is at
        // 42000, so the window runs from 32000 to 120000 and takes the latter two.
        const int64_t fromMs = std::min(at->first.first, positionMs) - kReplayBeforeMs;
        for (auto it = packets.lower_bound({fromMs, std::numeric_limits<int64_t>::min()});
             it != packets.end() && it->first.first <= positionMs + kReplayAheadMs; ++it)
            window.push_back(it->second);
    }
    std::vector<SubtitleEvent> events;
    {
        std::lock_guard lock(replayMutex_);
        auto decoder = replayDecoders_.find(index);
        if (decoder == replayDecoders_.end()) return;
        // This decoder is reused between replays, so what it holds from an earlier position must
        // go first.
        decoder->second->flush();
        AVPacket* packet = av_packet_alloc();
        if (!packet) return;
        size_t bytes = 0;
        for (const auto& kept : window) {
            // The packet only borrows the payload; the KeptPacket remains the owner, and the
            // pointer is cleared before the packet is freed.
            packet->data = const_cast<uint8_t*>(kept->data.data());
            packet->size = kept->size;
            packet->pts = kept->pts;
            packet->dts = kept->pts;
            packet->duration = kept->duration;
            // `decode` appends to `events`, so counting starts at the old size to add each
            // picture's bytes once.
            const size_t before = events.size();
            if (!decoder->second->decode(*packet, events)) continue;
            for (size_t i = before; i < events.size(); ++i)
                bytes += SubtitleFeed::bytesOf(events[i]);
            // Checked after a packet is decoded, so the total can exceed the limit by what that
            // packet produced.
            if (bytes > kReplayMaxBytes) break;
        }
        packet->data = nullptr;
        packet->size = 0;
        av_packet_free(&packet);
    }
    if (events.empty()) return;
    std::lock_guard lock(mutex_);
    // The user may have chosen another track while this one was being decoded; its pictures must
    // not enter the new track's feed.
    if (shown_ == track) feed_->add(std::move(events), positionMs);
}

void SourceSubtitles::seekCarriedOut(int64_t positionMs) {
    // Flushes hidden streams' decoders too, since any of them may be shown later and would
    // otherwise continue from state before the seek.
    for (auto& [index, stream] : decoders_) stream.decoder->flush();
    replay(shown(), positionMs);
}

std::shared_ptr<SubtitleTrack> SourceSubtitles::addFile(const std::string& path, bool showIt) {
    ErrorPtr error;
    // The file is loaded before the lock is taken, so a large one does not hold up the read
    // thread.
    auto track = SubtitleTrack::fromFile(path, std::nullopt, error);
    if (error) platform::logMessage(kLogCategory, path + " dropped: " + describe(error));
    {
        std::lock_guard lock(mutex_);
        // A file that failed to load is listed as well, and appending leaves the places of
        // existing tracks unchanged.
        tracks_.push_back(track);
    }
    if (showIt && track->isPlayable()) show(track);
    return track;
}

bool SourceSubtitles::show(const std::shared_ptr<SubtitleTrack>& track, int64_t positionMs) {
    if (!track || !track->isPlayable()) return false;
    {
        std::lock_guard lock(mutex_);
        // Refuses a track that is not in this list: the feed is started from tables keyed by
        // stream index, which would not describe a stranger's stream.
        if (std::find(tracks_.begin(), tracks_.end(), track) == tracks_.end()) return false;
        // The old track is cleared before the new one is marked, so showing the current track
        // again leaves it marked as shown.
        if (shown_) shown_->setShown(false);
        shown_ = track;
        track->setShown(true);
        // Under the lock: an event the read thread keeps meanwhile goes to the feed exactly once.
        startFeed_Locked(*track);
    }
    // A bitmap stream's pictures near the position, decoded from its packets; what the read
    // thread decodes meanwhile is the same picture and is held once.
    replay(track, positionMs);
    return true;
}

void SourceSubtitles::hide() {
    // Clearing `shown_` and stopping the feed under one lock means a decode still in progress
    // finds no match afterwards and adds nothing to the stopped feed.
    std::lock_guard lock(mutex_);
    if (shown_) shown_->setShown(false);
    shown_ = nullptr;
    feed_->stop();
}

// The caller holds `mutex_`. A file brings its own header and complete events; a stream takes its
// header, fonts and frame size from the tables filled at opening, with a size of 0 by 0 for text.
void SourceSubtitles::startFeed_Locked(const SubtitleTrack& track) {
    if (track.isFile()) {
        feed_->start(track.header(), {});
        feed_->add(track.events());
        return;
    }
    const int index = track.asset()->stream()->index;
    const auto header = headers_.find(index);
    const auto size = frameSizes_.find(index);
    feed_->start(header != headers_.end() ? header->second : std::string(), fonts_,
                 size != frameSizes_.end() ? size->second.first : 0,
                 size != frameSizes_.end() ? size->second.second : 0);
    // Passed without `std::move`, as the stream's list must serve again when the track is next
    // chosen. Bitmap streams have no events here and get theirs from `replay`.
    if (auto kept = kept_.find(index); kept != kept_.end() && !kept->second.events.empty())
        feed_->add(kept->second.events);
}

// Returns a copy of the list made under the lock, so a caller can walk it while `addFile` appends.
std::vector<std::shared_ptr<MediaPlayerTrack>> SourceSubtitles::tracks() const {
    std::lock_guard lock(mutex_);
    return {tracks_.begin(), tracks_.end()};
}

size_t SourceSubtitles::keptBytes(const MediaPlayerTrack& track) const {
    std::lock_guard lock(mutex_);
    for (const auto& t : tracks_) {
        // Compares addresses only, so an unknown track simply yields 0. Files are skipped before
        // `asset()->stream()` is followed.
        if (t.get() != &track || t->isFile()) continue;
        auto kept = kept_.find(t->asset()->stream()->index);
        return kept == kept_.end() ? 0 : kept->second.bytes;
    }
    return 0;
}

std::shared_ptr<SubtitleTrack> SourceSubtitles::shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

// Matches by the asset's identity. It takes `mutex_` itself, so it must not be called with that
// lock held.
std::shared_ptr<SubtitleTrack> SourceSubtitles::trackOf(const AssetTrack& asset) const {
    std::lock_guard lock(mutex_);
    for (auto& t : tracks_)
        if (t->asset().get() == &asset) return t;
    return nullptr;
}

}  // namespace zv

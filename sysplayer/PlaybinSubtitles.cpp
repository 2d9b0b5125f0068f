#include "sysplayer/PlaybinSubtitles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/decode/SubtitleDecode.h"
#include "engine/source/SubtitleText.h"
#include "platform/dispatch/Log.h"

namespace zv {

namespace {

constexpr const char* kLogCategory = "subtitles";
// Buffer times are GStreamer's nanoseconds.
constexpr int kNanosecondsPerSecond = 1'000'000'000;
// playbin's "flags" bit for text streams (GST_PLAY_FLAG_TEXT; the enum is not in a public
// header). With our text sink set, playbin hands them to it and draws nothing itself.
constexpr guint kPlayFlagText = 1u << 2;
// What the text sink takes: decodebin stops at these, so ASS lines come as they are stored,
// with their header, and SubRip as the demuxer's markup. The bitmap formats are the ones
// playbin hands on undecoded whatever its sink takes: a sink without them would fail the whole
// pipeline (not negotiated) when such a stream is current.
constexpr const char* kTextSinkCaps =
    "text/x-raw, format=(string){ pango-markup, utf8 }; application/x-ass; application/x-ssa; "
    "subpicture/x-pgs; subpicture/x-dvb; subpicture/x-dvd";
// The frame of bitmap subtitles that say nothing of it, in a film whose picture size is not
// known yet.
constexpr std::pair<int, int> kBitmapFrameFallback{1920, 1080};

enum class StreamFormat { markup, plain, ass, pgs, dvb, dvd };

std::optional<StreamFormat> streamFormatOf(const GstCaps* caps) {
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return std::nullopt;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const gchar* name = gst_structure_get_name(s);
    static constexpr std::pair<const char*, StreamFormat> kNamed[] = {
        {"application/x-ass", StreamFormat::ass}, {"application/x-ssa", StreamFormat::ass},
        {"subpicture/x-pgs", StreamFormat::pgs},  {"subpicture/x-dvb", StreamFormat::dvb},
        {"subpicture/x-dvd", StreamFormat::dvd},
    };
    for (auto [n, format] : kNamed)
        if (g_strcmp0(name, n) == 0) return format;
    if (g_strcmp0(name, "text/x-raw") != 0) return std::nullopt;
    const gchar* format = gst_structure_get_string(s, "format");
    return g_strcmp0(format, "utf8") == 0 ? StreamFormat::plain : StreamFormat::markup;
}

AVCodecID codecOf(StreamFormat format) {
    switch (format) {
        case StreamFormat::markup:
            return AV_CODEC_ID_SUBRIP;
        case StreamFormat::plain:
            return AV_CODEC_ID_TEXT;
        case StreamFormat::ass:
            return AV_CODEC_ID_ASS;
        case StreamFormat::pgs:
            return AV_CODEC_ID_HDMV_PGS_SUBTITLE;
        case StreamFormat::dvb:
            return AV_CODEC_ID_DVB_SUBTITLE;
        case StreamFormat::dvd:
            return AV_CODEC_ID_DVD_SUBTITLE;
    }
    return AV_CODEC_ID_NONE;
}

bool isText(StreamFormat format) {
    return format == StreamFormat::markup || format == StreamFormat::plain ||
           format == StreamFormat::ass;
}

// Our engine's decoder for a stream of that format; `caps` carry the stream's header (an ASS
// script's styles, a bitmap format's set-up) as codec data.
std::unique_ptr<SubtitleDecode> decoderFor(StreamFormat format, const GstCaps* caps,
                                           ErrorPtr& error) {
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    if (!parameters) {
        error = makeError(OrvPlayerErrorCode::codecContextCreate);
        return nullptr;
    }
    parameters->codec_type = AVMEDIA_TYPE_SUBTITLE;
    parameters->codec_id = codecOf(format);
    const GValue* data = gst_structure_get_value(gst_caps_get_structure(caps, 0), "codec_data");
    GstBuffer* header = data && GST_VALUE_HOLDS_BUFFER(data) ? gst_value_get_buffer(data) : nullptr;
    GstMapInfo map;
    if (header && gst_buffer_map(header, &map, GST_MAP_READ)) {
        parameters->extradata =
            static_cast<uint8_t*>(av_mallocz(map.size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (parameters->extradata) {
            std::memcpy(parameters->extradata, map.data, map.size);
            parameters->extradata_size = int(map.size);
        }
        gst_buffer_unmap(header, &map);
    }
    auto decoder = SubtitleDecode::open(parameters, 1, kNanosecondsPerSecond, error);
    avcodec_parameters_free(&parameters);
    return decoder;
}

// The character an entity's name (between '&' and ';') stands for; false when it is none.
bool appendEntity(std::string& out, std::string_view name) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (auto [entity, c] : kNamed) {
        if (name == entity) {
            out += c;
            return true;
        }
    }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits(name.substr(hex ? 2 : 1));
    if (digits.empty()) return false;
    char* end = nullptr;
    const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    if (*end != '\0' || code == 0 || code > 0x10FFFF) return false;
    appendUtf8(out, uint32_t(code));
    return true;
}

// The value of attribute `name` in a tag's text (`tag` without its angle brackets).
std::optional<std::string> attributeOf(std::string_view tag, std::string_view name) {
    size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        const bool starts = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        size_t i = at + name.size();
        at = i;
        if (!starts) continue;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const size_t close = tag.find(tag[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(tag.substr(i + 1, close - i - 1));
    }
    return std::nullopt;
}

}  // namespace

struct PlaybinSubtitles::Stream {
    PlaybinSubtitles* owner = nullptr;
    // The selector's pad: which stream this is (compared, never used after the item).
    GstPad* pad = nullptr;

    // The pad's streaming thread only (buffers and serialized events).
    std::unique_ptr<SubtitleDecode> decoder;
    StreamFormat format = StreamFormat::markup;
    std::optional<GstSegment> segment;
    AVPacket* packet = nullptr;
    int failuresInARow = 0;

    // Under owner->mutex_.
    bool isSubtitle = false;  // its caps are subtitles we decode (text or bitmaps)
    bool broken = false;      // its format did not open, or its buffers stopped decoding
    bool isDefault = false;
    std::string header;
    // A bitmap stream's frame as its decoder knows it (0 when it does not).
    bool isBitmap = false;
    std::pair<int, int> frameSize{0, 0};
    std::vector<SubtitleEvent> events;
    std::unordered_set<std::string> seen;

    ~Stream() { av_packet_free(&packet); }
};

PlaybinSubtitles::~PlaybinSubtitles() = default;

void PlaybinSubtitles::attach(GstElement* playbin) {
    playbin_ = playbin;
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!sink) return;
    GstCaps* caps = gst_caps_from_string(kTextSinkCaps);
    // It only lets the text flow: the events were taken before it. Nothing is kept or waited
    // for, so a text stream never holds the others back.
    g_object_set(sink, "caps", caps, "sync", FALSE, "async", FALSE, "max-buffers", 1u, "drop", TRUE,
                 "enable-last-sample", FALSE, "emit-signals", FALSE, "wait-on-eos", FALSE, nullptr);
    gst_caps_unref(caps);
    g_object_set(playbin, "text-sink", sink, nullptr);  // playbin takes the floating ref
    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    g_object_set(playbin, "flags", flags | kPlayFlagText, nullptr);
}

void PlaybinSubtitles::elementAdded(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "input-selector") != 0) return;
    // Which kind of streams a selector joins is told by the caps that come; every one is
    // watched until then.
    g_signal_connect(element, "pad-added", G_CALLBACK(onSelectorPad), this);
}

void PlaybinSubtitles::onSelectorPad(GstElement*, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SINK) return;
    auto* self = static_cast<PlaybinSubtitles*>(data);
    auto stream = std::make_shared<Stream>();
    stream->owner = self;
    stream->pad = pad;
    {
        std::lock_guard lock(self->mutex_);
        self->streams_.push_back(stream);
    }
    gst_pad_add_probe(
        pad,
        GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                        GST_PAD_PROBE_TYPE_EVENT_FLUSH),
        onStreamPad, new std::shared_ptr<Stream>(std::move(stream)),
        [](gpointer p) { delete static_cast<std::shared_ptr<Stream>*>(p); });
}

GstPadProbeReturn PlaybinSubtitles::onStreamPad(GstPad*, GstPadProbeInfo* info, gpointer data) {
    Stream& stream = **static_cast<std::shared_ptr<Stream>*>(data);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        stream.owner->streamBuffer(stream, GST_PAD_PROBE_INFO_BUFFER(info));
        return GST_PAD_PROBE_OK;
    }
    return stream.owner->streamEvent(stream, GST_PAD_PROBE_INFO_EVENT(info));
}

GstPadProbeReturn PlaybinSubtitles::streamEvent(Stream& stream, GstEvent* event) {
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_STREAM_START: {
            GstStreamFlags flags = GST_STREAM_FLAG_NONE;
            gst_event_parse_stream_flags(event, &flags);
            std::lock_guard lock(mutex_);
            stream.isDefault = (flags & GST_STREAM_FLAG_SELECT) != 0;
            break;
        }
        case GST_EVENT_CAPS: {
            GstCaps* caps = nullptr;
            gst_event_parse_caps(event, &caps);
            const auto format = streamFormatOf(caps);
            if (!format) {
                // Pictures or sound: nothing here for this pad.
                std::lock_guard lock(mutex_);
                stream.isSubtitle = false;
                return GST_PAD_PROBE_REMOVE;
            }
            ErrorPtr error;
            stream.format = *format;
            stream.decoder = decoderFor(*format, caps, error);
            if (!stream.packet) stream.packet = av_packet_alloc();
            if (!stream.decoder)
                platform::logMessage(kLogCategory,
                                     "a subtitle stream of the system player dropped: " +
                                         (error ? error->description() : ""));
            std::lock_guard lock(mutex_);
            stream.isSubtitle = true;
            stream.broken = !stream.decoder || !stream.packet;
            stream.isBitmap = !isText(*format);
            stream.header = stream.decoder && !stream.isBitmap ? stream.decoder->header() : "";
            if (stream.decoder)
                stream.frameSize = {stream.decoder->frameWidth(), stream.decoder->frameHeight()};
            if (shownStream_.get() == &stream) {
                if (stream.broken)
                    hide_Locked();
                else
                    startFeed_Locked(stream);
            }
            break;
        }
        case GST_EVENT_SEGMENT: {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            if (segment && segment->format == GST_FORMAT_TIME) stream.segment = *segment;
            break;
        }
        case GST_EVENT_FLUSH_STOP:
            // A seek: the decoder holds nothing from before it; a new segment follows.
            if (stream.decoder) stream.decoder->flush();
            stream.segment.reset();
            break;
        default:
            break;
    }
    if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START ||
        GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        // A stream marked default that turns up once the item is ready is shown then.
        std::lock_guard lock(mutex_);
        if (autoChoice_ && itemReady_ && !shownStream_ && stream.isSubtitle && !stream.broken &&
            stream.isDefault) {
            for (auto& s : streams_)
                if (s.get() == &stream) show_Locked(s);
            autoChoice_ = false;
        }
    }
    return GST_PAD_PROBE_OK;
}

void PlaybinSubtitles::streamBuffer(Stream& stream, GstBuffer* buffer) {
    if (!stream.decoder || !stream.packet || !GST_BUFFER_PTS_IS_VALID(buffer)) return;
    // The media time of the buffer, as the pictures' times are.
    guint64 streamTime = GST_BUFFER_PTS(buffer);
    if (stream.segment && gst_segment_to_stream_time_full(&*stream.segment, GST_FORMAT_TIME,
                                                          GST_BUFFER_PTS(buffer), &streamTime) != 1)
        return;  // before the start of the media: never shown
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    std::string text(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(buffer, &map);
    if (isText(stream.format)) {
        // Text ends at its first zero byte (some demuxers pad it).
        text.resize(std::strlen(text.c_str()));
        if (stream.format == StreamFormat::markup) text = subripOfMarkup(text);
    }
    if (text.empty()) return;
    const size_t size = text.size();
    text.append(AV_INPUT_BUFFER_PADDING_SIZE, '\0');  // the decoders read a little past the end
    AVPacket& packet = *stream.packet;
    packet.data = reinterpret_cast<uint8_t*>(text.data());
    packet.size = int(size);
    packet.pts = int64_t(streamTime);
    packet.dts = packet.pts;
    packet.duration =
        GST_BUFFER_DURATION_IS_VALID(buffer) ? int64_t(GST_BUFFER_DURATION(buffer)) : 0;
    std::vector<SubtitleEvent> events;
    const bool decoded = stream.decoder->decode(packet, events);
    packet.data = nullptr;
    packet.size = 0;
    if (!decoded) {
        if (++stream.failuresInARow >= kMaxFailuresInARow) {
            std::lock_guard lock(mutex_);
            stream.broken = true;
            if (shownStream_.get() == &stream) hide_Locked();
            platform::logMessage(
                kLogCategory, "a subtitle stream of the system player dropped: it does not decode");
        }
        return;
    }
    stream.failuresInARow = 0;
    if (events.empty()) return;
    std::lock_guard lock(mutex_);
    std::vector<SubtitleEvent> fresh;
    for (auto& e : events)
        if (stream.seen.insert(subtitleEventKey(e)).second) fresh.push_back(std::move(e));
    if (fresh.empty()) return;
    stream.events.insert(stream.events.end(), fresh.begin(), fresh.end());
    if (stream.events.size() > kMaxEventsPerStream) {
        stream.events.erase(stream.events.begin(),
                            stream.events.begin() + ptrdiff_t(stream.events.size() / 2));
        stream.seen.clear();
        for (const auto& e : stream.events) stream.seen.insert(subtitleEventKey(e));
    }
    if (shownStream_.get() == &stream) feed_->add(std::move(fresh));
}

void PlaybinSubtitles::setItem(const std::string& filmPath, const std::vector<std::string>& files,
                               bool disabled) {
    // The film's neighbours first, then those given with it, as our engine lists them.
    std::vector<std::shared_ptr<SubtitleTrack>> read, asked;
    if (!filmPath.empty()) {
        for (auto& side : SubtitleTrack::sideFiles(filmPath)) {
            ErrorPtr error;
            read.push_back(SubtitleTrack::fromFile(side.path, side.language, error));
        }
    }
    for (const auto& path : files) {
        ErrorPtr error;
        auto track = SubtitleTrack::fromFile(path, std::nullopt, error);
        if (error) platform::logMessage(kLogCategory, path + " dropped: " + error->description());
        read.push_back(track);
        asked.push_back(std::move(track));
    }
    std::lock_guard lock(mutex_);
    files_ = std::move(read);
    askedFiles_ = std::move(asked);
    autoChoice_ = !disabled;
    itemReady_ = false;
}

void PlaybinSubtitles::itemReady() {
    std::lock_guard lock(mutex_);
    itemReady_ = true;
    if (!autoChoice_) return;
    // Pads come in the order of playbin's text streams.
    for (auto& s : streams_) {
        if (s->isSubtitle && !s->broken && s->isDefault) {
            show_Locked(s);
            autoChoice_ = false;
            return;
        }
    }
    // A file given with the film is shown until a stream marked default turns up.
    for (auto& f : askedFiles_) {
        if (f->isPlayable()) {
            showFile_Locked(f);
            return;
        }
    }
}

void PlaybinSubtitles::unload() {
    std::lock_guard lock(mutex_);
    streams_.clear();
    if (shownFile_) shownFile_->setShown(false);
    shownFile_ = nullptr;
    shownStream_ = nullptr;
    files_.clear();
    askedFiles_.clear();
    autoChoice_ = false;
    itemReady_ = false;
    feed_->stop();
}

std::shared_ptr<PlaybinSubtitles::Stream> PlaybinSubtitles::streamAt(int index) const {
    if (!playbin_ || index < 0) return nullptr;
    GstPad* pad = nullptr;
    g_signal_emit_by_name(playbin_, "get-text-pad", gint(index), &pad);
    if (!pad) return nullptr;
    std::shared_ptr<Stream> found;
    {
        std::lock_guard lock(mutex_);
        for (auto& s : streams_)
            if (s->pad == pad) found = s;
    }
    gst_object_unref(pad);
    return found;
}

bool PlaybinSubtitles::showStream(int index) {
    auto stream = streamAt(index);
    std::lock_guard lock(mutex_);
    if (!stream || stream->broken) return false;
    autoChoice_ = false;
    show_Locked(stream);
    return true;
}

bool PlaybinSubtitles::isStreamShown(int index) const {
    auto stream = streamAt(index);
    std::lock_guard lock(mutex_);
    return stream && stream == shownStream_;
}

bool PlaybinSubtitles::isStreamPlayable(int index) const {
    auto stream = streamAt(index);
    std::lock_guard lock(mutex_);
    return !stream || !stream->broken;
}

bool PlaybinSubtitles::showFile(const std::shared_ptr<SubtitleTrack>& track) {
    std::lock_guard lock(mutex_);
    if (!track || !track->isPlayable() ||
        std::find(files_.begin(), files_.end(), track) == files_.end())
        return false;
    autoChoice_ = false;
    showFile_Locked(track);
    return true;
}

std::shared_ptr<SubtitleTrack> PlaybinSubtitles::addFile(const std::string& path) {
    ErrorPtr error;
    auto track = SubtitleTrack::fromFile(path, std::nullopt, error);
    if (error) platform::logMessage(kLogCategory, path + " dropped: " + error->description());
    std::lock_guard lock(mutex_);
    files_.push_back(track);
    if (track->isPlayable()) {
        autoChoice_ = false;
        showFile_Locked(track);
    }
    return track;
}

std::vector<std::shared_ptr<SubtitleTrack>> PlaybinSubtitles::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

void PlaybinSubtitles::hide() {
    std::lock_guard lock(mutex_);
    autoChoice_ = false;
    hide_Locked();
}

void PlaybinSubtitles::hide_Locked() {
    if (shownFile_) shownFile_->setShown(false);
    shownFile_ = nullptr;
    shownStream_ = nullptr;
    feed_->stop();
}

void PlaybinSubtitles::show_Locked(const std::shared_ptr<Stream>& stream) {
    if (shownFile_) shownFile_->setShown(false);
    shownFile_ = nullptr;
    shownStream_ = stream;
    // Until its caps come the stream has no header: the feed starts when they do.
    if (stream->isSubtitle)
        startFeed_Locked(*stream);
    else
        feed_->stop();
}

void PlaybinSubtitles::showFile_Locked(const std::shared_ptr<SubtitleTrack>& track) {
    if (shownFile_) shownFile_->setShown(false);
    shownStream_ = nullptr;
    shownFile_ = track;
    track->setShown(true);
    feed_->start(track->header(), {});
    feed_->add(track->events());
}

void PlaybinSubtitles::setPictureSize(std::pair<double, double> size) {
    std::lock_guard lock(mutex_);
    pictureSize_ = {int(size.first), int(size.second)};
}

void PlaybinSubtitles::startFeed_Locked(const Stream& stream) {
    if (stream.isBitmap) {
        // Rectangles are placed in the stream's frame; one that does not say its size is taken
        // to cover the picture.
        std::pair<int, int> size = stream.frameSize;
        if (size.first <= 0 || size.second <= 0) size = pictureSize_;
        if (size.first <= 0 || size.second <= 0) size = kBitmapFrameFallback;
        feed_->start("", {}, size.first, size.second);
    } else {
        feed_->start(stream.header, {});
    }
    if (!stream.events.empty()) feed_->add(stream.events);
}

// --- markup ---

std::string PlaybinSubtitles::subripOfMarkup(std::string_view markup) {
    std::string out;
    out.reserve(markup.size());
    // For each span open: whether it became a font tag (whose end is written too).
    std::vector<bool> spans;
    size_t i = 0;
    while (i < markup.size()) {
        const char c = markup[i];
        if (c == '<') {
            const size_t end = markup.find('>', i);
            if (end == std::string_view::npos) {
                out.append(markup.substr(i));  // no tag: the text as it is
                break;
            }
            std::string_view tag = markup.substr(i + 1, end - i - 1);
            i = end + 1;
            const bool closing = !tag.empty() && tag[0] == '/';
            if (closing) tag.remove_prefix(1);
            size_t n = 0;
            while (n < tag.size() && std::isalpha(static_cast<unsigned char>(tag[n]))) ++n;
            std::string name(tag.substr(0, n));
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char ch) { return char(std::tolower(ch)); });
            if (name == "b" || name == "i" || name == "u" || name == "s") {
                out += closing ? "</" : "<";
                out += name;
                out += '>';
            } else if (name == "span" && closing) {
                if (!spans.empty()) {
                    if (spans.back()) out += "</font>";
                    spans.pop_back();
                }
            } else if (name == "span") {
                auto colour = attributeOf(tag, "foreground");
                if (!colour) colour = attributeOf(tag, "fgcolor");
                if (!colour) colour = attributeOf(tag, "color");
                if (colour) out += "<font color=\"" + *colour + "\">";
                spans.push_back(colour.has_value());
            }
            // Any other tag (big, small, tt, sub, sup) has no SubRip form: its text stays.
            continue;
        }
        if (c == '&') {
            const size_t semi = markup.find(';', i);
            if (semi != std::string_view::npos &&
                appendEntity(out, markup.substr(i + 1, semi - i - 1))) {
                i = semi + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace zv

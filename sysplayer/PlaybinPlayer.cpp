#include "sysplayer/PlaybinPlayer.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <any>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "engine/model/VideoVTBFrame.h"
#include "platform/dispatch/MainQueue.h"
#include "sysplayer/PlaybinColour.h"

namespace zv {

namespace {

// Frame times are GStreamer's nanoseconds.
constexpr Timebase kNanoseconds{1, 1'000'000'000};

// GStreamer is initialised once per process; the answer is remembered.
const std::string& gstreamerInitError() {
    static std::string error = [] {
        GError* err = nullptr;
        if (gst_init_check(nullptr, nullptr, &err)) return std::string();
        std::string text = err && err->message ? err->message : "GStreamer failed to start";
        if (err) g_error_free(err);
        return text;
    }();
    return error;
}

// Sets a source property of the same name as an option, for the types GStreamer takes here.
void applySourceOption(GstElement* source, const std::string& name, const std::any& value) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(source), name.c_str());
    if (!spec || !(spec->flags & G_PARAM_WRITABLE)) return;
    if (const auto* s = std::any_cast<std::string>(&value)) {
        gst_util_set_object_arg(G_OBJECT(source), name.c_str(), s->c_str());
    } else if (const auto* c = std::any_cast<const char*>(&value)) {
        gst_util_set_object_arg(G_OBJECT(source), name.c_str(), *c);
    } else if (const auto* i = std::any_cast<int>(&value)) {
        gst_util_set_object_arg(G_OBJECT(source), name.c_str(), std::to_string(*i).c_str());
    } else if (const auto* l = std::any_cast<int64_t>(&value)) {
        gst_util_set_object_arg(G_OBJECT(source), name.c_str(), std::to_string(*l).c_str());
    } else if (const auto* b = std::any_cast<bool>(&value)) {
        gst_util_set_object_arg(G_OBJECT(source), name.c_str(), *b ? "true" : "false");
    }
}

// As much of a file's start as the type finders look at.
constexpr size_t kTypeFindBytes = 64 * 1024;
// Media types of playlists and manifests: lists of other files or addresses to read.
constexpr const char* kListTypes[] = {
    "application/x-hls",      "application/dash+xml",  "application/vnd.ms-sstr+xml",
    "application/smil",       "application/xspf+xml",  "text/uri-list",
    "audio/x-mpegurl",        "application/x-mpegurl", "audio/x-scpls",
    "application/x-ffconcat",
};

// Whether a sink pad template of the factory takes one of kListTypes.
bool readsLists(GstElementFactory* factory) {
    for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
        auto* templ = static_cast<GstStaticPadTemplate*>(t->data);
        if (templ->direction != GST_PAD_SINK) continue;
        GstCaps* caps = gst_static_pad_template_get_caps(templ);
        bool list = false;
        for (guint i = 0; caps && !gst_caps_is_any(caps) && i < gst_caps_get_size(caps); ++i) {
            const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, i));
            for (const char* type : kListTypes) list = list || g_strcmp0(name, type) == 0;
        }
        if (caps) gst_caps_unref(caps);
        if (list) return true;
    }
    return false;
}

// The start of a local file, as much as the type finders look at; empty when it cannot be read.
std::vector<guint8> headOfFile(const std::string& uri) {
    std::vector<guint8> head;
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path) return head;
    if (FILE* file = std::fopen(path, "rb")) {
        head.resize(kTypeFindBytes);
        head.resize(std::fread(head.data(), 1, head.size(), file));
        std::fclose(file);
    }
    g_free(path);
    return head;
}

bool isListType(const GstCaps* caps) {
    for (guint i = 0; caps && !gst_caps_is_any(caps) && i < gst_caps_get_size(caps); ++i) {
        const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, i));
        for (const char* type : kListTypes)
            if (g_strcmp0(name, type) == 0) return true;
    }
    return false;
}

// Whether any of GStreamer's type finders for playlists and manifests (the ones playbin's
// type finding asks) takes `data` for one, however unsure: playbin may follow a list found
// by a less likely guess than the winner's once it has seen more of the file.
bool looksLikeList(const std::vector<guint8>& data) {
    struct Finding {
        const std::vector<guint8>* data;
        bool found = false;
    } finding{&data};
    GstTypeFind find{};
    find.data = &finding;
    find.peek = [](gpointer self, gint64 offset, guint size) -> const guint8* {
        const auto& bytes = *static_cast<Finding*>(self)->data;
        if (offset < 0 || guint64(offset) + size > bytes.size()) return nullptr;
        return bytes.data() + offset;
    };
    find.suggest = [](gpointer self, guint probability, GstCaps* caps) {
        if (probability >= GST_TYPE_FIND_POSSIBLE && isListType(caps))
            static_cast<Finding*>(self)->found = true;
    };
    find.get_length = [](gpointer self) -> guint64 {
        return static_cast<Finding*>(self)->data->size();
    };
    GList* finders = gst_type_find_factory_get_list();
    for (GList* f = finders; f && !finding.found; f = f->next) {
        auto* factory = GST_TYPE_FIND_FACTORY(f->data);
        if (isListType(gst_type_find_factory_get_caps(factory)))
            gst_type_find_factory_call_function(factory, &find);
    }
    gst_plugin_feature_list_free(finders);
    return finding.found;
}

GstPadProbeReturn dropData(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

const char* signalPrefix(PlaybinPlayer::StreamKind kind) {
    switch (kind) {
        case PlaybinPlayer::StreamKind::video:
            return "video";
        case PlaybinPlayer::StreamKind::audio:
            return "audio";
        case PlaybinPlayer::StreamKind::text:
            return "text";
    }
    return "video";
}

}  // namespace

std::shared_ptr<PlaybinPlayer> PlaybinPlayer::make() {
    std::shared_ptr<PlaybinPlayer> player(new PlaybinPlayer());
    if (const auto& error = gstreamerInitError(); !error.empty()) {
        player->unusableReason_ = error;
        return player;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* appsink = gst_element_factory_make("appsink", nullptr);
    if (!playbin || !appsink) {
        if (playbin) gst_object_unref(playbin);
        if (appsink) gst_object_unref(appsink);
        player->unusableReason_ =
            "GStreamer's playbin or appsink is missing (gstreamer1.0-plugins-base)";
        return player;
    }
    player->playbin_ = GST_ELEMENT(gst_object_ref_sink(playbin));
    player->appsink_ = appsink;

    GstCaps* caps = gst_caps_from_string(playbin_colour::kAppSinkCaps);
    // One picture queued at most, the older one dropped: the streaming thread never waits on
    // the view. Late pictures are dropped upstream (qos), pictures are released at their time.
    g_object_set(appsink, "caps", caps, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, "qos", TRUE,
                 "enable-last-sample", FALSE, "emit-signals", FALSE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = [](GstAppSink* sink, gpointer self) {
        return onNewPreroll(GST_ELEMENT(sink), self);
    };
    callbacks.new_sample = [](GstAppSink* sink, gpointer self) {
        return onNewSample(GST_ELEMENT(sink), self);
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, player.get(), nullptr);
    // A flush (every seek) ends the pictures of the old place, also one being handed over now.
    if (GstPad* pad = gst_element_get_static_pad(appsink, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, onFlush, player.get(), nullptr);
        gst_object_unref(pad);
    }
    g_object_set(playbin, "video-sink", appsink, nullptr);  // playbin takes the floating ref
    // Text goes to a sink of ours and is drawn by the view, never into the pictures.
    player->subtitles_.attach(playbin);

    // The default audio sink, made here so that its pad tells when the sound starts.
    if (GstElement* sound = gst_element_factory_make("autoaudiosink", nullptr)) {
        if (GstPad* pad = gst_element_get_static_pad(sound, "sink")) {
            gst_pad_add_probe(
                pad,
                GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                onSoundPad, player.get(), nullptr);
            gst_object_unref(pad);
        }
        g_object_set(playbin, "audio-sink", sound, nullptr);  // playbin takes the floating ref
    }
    // Rate changes keep the pitch, as our own audio output does.
    if (GstElement* tempo = gst_element_factory_make("scaletempo", nullptr))
        g_object_set(playbin, "audio-filter", tempo, nullptr);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(onSourceSetup), player.get());
    // Every element added at any depth (playbin's and playbin3's bins alike).
    g_signal_connect(playbin, "deep-element-added", G_CALLBACK(onElementAdded), player.get());

    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, onBusMessage, player.get(), nullptr);
    gst_object_unref(bus);
    return player;
}

PlaybinPlayer::~PlaybinPlayer() {
    if (!playbin_) return;
    // NULL is reached synchronously and stops every streaming thread, so no callback or bus
    // message can reach this object afterwards.
    gst_element_set_state(playbin_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(playbin_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(playbin_);
}

GstBusSyncReply PlaybinPlayer::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<PlaybinPlayer*>(data);
    PlaybinMessage stamped{std::shared_ptr<GstMessage>(message, gst_message_unref),
                           self->run_.load(), self->seekEpoch_.load()};
    // The task holds the player weakly: a message for a player that is gone is only unreffed.
    platform::MainQueue::post([weak = self->weak_from_this(), stamped = std::move(stamped)] {
        auto player = weak.lock();
        if (!player || stamped.run != player->run_.load() || !player->handler_) return;
        auto handler = player->handler_;  // the handler may replace itself
        handler(stamped);
    });
    return GST_BUS_DROP;  // we own the message now (the shared_ptr above unrefs it)
}

void PlaybinPlayer::onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    auto* self = static_cast<PlaybinPlayer*>(data);
    std::lock_guard lock(self->sourceOptionsMutex_);
    for (const auto& [name, value] : self->sourceOptions_) applySourceOption(source, name, value);
}

GQuark PlaybinPlayer::refusalDomain() {
    return g_quark_from_static_string("zv-playbin-refused-file");
}

const char* PlaybinPlayer::refusalReason(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory) return nullptr;
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (klass && std::strstr(klass, "Adaptive"))
        return "an adaptive-streaming manifest, which names the addresses of its media";
    if (readsLists(factory)) return "a playlist, which names other files or addresses";
    if (gst_element_factory_get_uri_type(factory) == GST_URI_SRC) {
        // The run's first source is playbin's own, for the loaded file; any other is opened for
        // an address the file names.
        bool expected = false;
        gchar* uri = GST_IS_URI_HANDLER(element) ? gst_uri_handler_get_uri(GST_URI_HANDLER(element))
                                                 : nullptr;
        const bool file = uri && g_str_has_prefix(uri, "file:");
        g_free(uri);
        if (file && sourceSeen_.compare_exchange_strong(expected, true)) return nullptr;
        return "a reference to another file or address";
    }
    return nullptr;
}

void PlaybinPlayer::onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    auto* self = static_cast<PlaybinPlayer*>(data);
    self->subtitles_.elementAdded(element);
    if (!self->localOnly_) return;
    const char* reason = self->refusalReason(element);
    if (!reason) return;
    // Added but not yet started: without its input a demuxer never learns what to fetch, and a
    // source without a location fails to start.
    gst_element_foreach_sink_pad(
        element,
        [](GstElement*, GstPad* pad, gpointer) -> gboolean {
            gst_pad_add_probe(
                pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                dropData, nullptr, nullptr);
            return TRUE;
        },
        nullptr);
    GParamSpec* location = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "location");
    if (location && (location->flags & G_PARAM_WRITABLE) &&
        G_PARAM_SPEC_VALUE_TYPE(location) == G_TYPE_STRING)
        g_object_set(element, "location", nullptr, nullptr);
    GError* error =
        g_error_new(refusalDomain(), 0, "The local file is %s; it is not followed", reason);
    gchar* debug = g_strdup_printf("refused %s (%s)", GST_OBJECT_NAME(element),
                                   GST_OBJECT_NAME(gst_element_get_factory(element)));
    gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, debug));
    g_error_free(error);
    g_free(debug);
}

bool PlaybinPlayer::load(const std::string& uri, const OptionMap& sourceOptions) {
    if (!playbin_) return false;
    unload();
    localOnly_ = uri.rfind("file:", 0) == 0;
    sourceSeen_ = false;
    if (localOnly_) {
        // A playlist or manifest is refused before playbin sees it, as our engine refuses it:
        // the demuxers that would follow it are never made.
        if (looksLikeList(headOfFile(uri))) {
            GError* error = g_error_new_literal(
                refusalDomain(), 0, "The local file is a playlist or manifest; it is not followed");
            gst_element_post_message(playbin_,
                                     gst_message_new_error(GST_OBJECT(playbin_), error, nullptr));
            g_error_free(error);
            return false;
        }
    }
    {
        std::lock_guard lock(sourceOptionsMutex_);
        sourceOptions_ = sourceOptions;
    }
    g_object_set(playbin_, "uri", uri.c_str(), nullptr);
    loaded_ = true;
    appliedRate_ = 1;
    return gst_element_set_state(playbin_, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

void PlaybinPlayer::unload() {
    if (!playbin_) return;
    gst_element_set_state(playbin_, GST_STATE_NULL);
    // Everything posted up to here belongs to the run that just ended.
    ++run_;
    loaded_ = false;
    subtitles_.unload();
    {
        std::lock_guard lock(soundMutex_);
        soundStartsAt_ = -1;
        soundSegment_.reset();
    }
    std::lock_guard lock(frameMutex_);
    pending_.reset();
    latest_.reset();
    hasVideoCaps_ = false;
}

void PlaybinPlayer::setPlaying(bool playing) {
    if (!playbin_ || !loaded_) return;
    gst_element_set_state(playbin_, playing ? GST_STATE_PLAYING : GST_STATE_PAUSED);
}

bool PlaybinPlayer::isRunning() const {
    if (!playbin_ || !loaded_) return false;
    GstState current = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(playbin_, &current, &pending, 0);
    return pending == GST_STATE_PLAYING ||
           (pending == GST_STATE_VOID_PENDING && current == GST_STATE_PLAYING);
}

bool PlaybinPlayer::seek(double seconds, double rate, bool accurate) {
    if (!playbin_ || !loaded_ || !(rate > 0)) return false;
    const auto flags = GstSeekFlags(
        GST_SEEK_FLAG_FLUSH |
        (accurate ? GST_SEEK_FLAG_ACCURATE : GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_NEAREST));
    const auto position = gint64(std::llround(std::max(0.0, seconds) * GST_SECOND));
    // Messages posted from here on tell the completion of this seek.
    ++seekEpoch_;
    const bool ok = gst_element_seek(playbin_, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET,
                                     position, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    if (ok) appliedRate_ = rate;
    return ok;
}

std::optional<double> PlaybinPlayer::position() const {
    if (!playbin_ || !loaded_) return std::nullopt;
    // Each sink answers from the clock, but never before its own first buffer: an audio sink
    // waiting for sound that starts after the picture answers that sound's time, and playbin
    // answers the furthest of its sinks. Until the clock reaches the sound the pictures say
    // where playback is; from then on playbin (the sound, also once the pictures have ended).
    gint64 picture = -1;
    if (gst_element_query_position(appsink_, GST_FORMAT_TIME, &picture) && picture >= 0) {
        const int64_t sound = soundStartsAt_.load();
        if (sound < 0 || picture < sound) return double(picture) / GST_SECOND;
    }
    gint64 value = 0;
    if (!gst_element_query_position(playbin_, GST_FORMAT_TIME, &value) || value < 0)
        return std::nullopt;
    return double(value) / GST_SECOND;
}

std::optional<double> PlaybinPlayer::durationSeconds() const {
    gint64 value = 0;
    if (!playbin_ || !loaded_ || !gst_element_query_duration(playbin_, GST_FORMAT_TIME, &value) ||
        value < 0)
        return std::nullopt;
    return double(value) / GST_SECOND;
}

bool PlaybinPlayer::isSeekable() const {
    if (!playbin_ || !loaded_) return false;
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(playbin_, query))
        gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    gst_query_unref(query);
    return seekable;
}

std::optional<double> PlaybinPlayer::loadedRangeEnd(double time) const {
    if (!playbin_ || !loaded_) return std::nullopt;
    const auto duration = durationSeconds();
    std::optional<double> end;
    GstQuery* query = gst_query_new_buffering(GST_FORMAT_TIME);
    if (gst_element_query(playbin_, query)) {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_buffering_range(query, &format, nullptr, nullptr, nullptr);
        const guint ranges = gst_query_get_n_buffering_ranges(query);
        for (guint i = 0; i < ranges && !end; ++i) {
            gint64 start = 0, stop = 0;
            if (!gst_query_parse_nth_buffering_range(query, i, &start, &stop)) continue;
            double from, to;
            if (format == GST_FORMAT_TIME) {
                from = double(start) / GST_SECOND;
                to = double(stop) / GST_SECOND;
            } else if (format == GST_FORMAT_PERCENT && duration) {
                from = double(start) / GST_FORMAT_PERCENT_MAX * *duration;
                to = double(stop) / GST_FORMAT_PERCENT_MAX * *duration;
            } else {
                continue;
            }
            if (from <= time && time <= to) end = to;
        }
    }
    gst_query_unref(query);
    if (end) return end;
    // A local file is loaded as a whole; the elements reading it often answer no ranges.
    gchar* uri = nullptr;
    g_object_get(playbin_, "current-uri", &uri, nullptr);
    const bool local = uri && g_str_has_prefix(uri, "file:");
    g_free(uri);
    if (local && duration && time <= *duration) return duration;
    return std::nullopt;
}

int PlaybinPlayer::streamCount(StreamKind kind) const {
    if (!playbin_) return 0;
    gint n = 0;
    g_object_get(playbin_, (std::string("n-") + signalPrefix(kind)).c_str(), &n, nullptr);
    return n;
}

int PlaybinPlayer::currentStream(StreamKind kind) const {
    if (!playbin_) return -1;
    gint n = -1;
    g_object_get(playbin_, (std::string("current-") + signalPrefix(kind)).c_str(), &n, nullptr);
    return n;
}

void PlaybinPlayer::setCurrentStream(StreamKind kind, int index) {
    if (!playbin_) return;
    g_object_set(playbin_, (std::string("current-") + signalPrefix(kind)).c_str(), gint(index),
                 nullptr);
}

GstCaps* PlaybinPlayer::streamCaps(StreamKind kind, int index) const {
    if (!playbin_) return nullptr;
    GstPad* pad = nullptr;
    g_signal_emit_by_name(playbin_, (std::string("get-") + signalPrefix(kind) + "-pad").c_str(),
                          gint(index), &pad);
    if (!pad) return nullptr;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    return caps;
}

GstTagList* PlaybinPlayer::streamTags(StreamKind kind, int index) const {
    if (!playbin_) return nullptr;
    GstTagList* tags = nullptr;
    g_signal_emit_by_name(playbin_, (std::string("get-") + signalPrefix(kind) + "-tags").c_str(),
                          gint(index), &tags);
    return tags;
}

std::shared_ptr<BufferProtocol> PlaybinPlayer::latestPicture() const {
    std::lock_guard lock(frameMutex_);
    return latest_;
}

bool PlaybinPlayer::hasVideoCaps() const {
    std::lock_guard lock(frameMutex_);
    return hasVideoCaps_;
}

std::shared_ptr<MEFrame> PlaybinPlayer::nextOutputFrame(MediaType type) {
    if (type != MediaType::video || detached_) return nullptr;
    std::lock_guard lock(frameMutex_);
    return std::move(pending_);
}

std::shared_ptr<MEFrame> PlaybinPlayer::nextOutputFrameAt(MediaType type, double hostTime) {
    (void)hostTime;
    // The appsink hands each picture over at its own time, so whatever has arrived is due.
    return nextOutputFrame(type);
}

GstPadProbeReturn PlaybinPlayer::onFlush(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<PlaybinPlayer*>(data);
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_START) {
        std::lock_guard lock(self->frameMutex_);
        ++self->flushes_;
        self->pictureSinceFlush_ = false;
        self->pending_.reset();
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn PlaybinPlayer::onSoundPad(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<PlaybinPlayer*>(data);
    std::lock_guard lock(self->soundMutex_);
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (self->soundStartsAt_.load() >= 0 || !self->soundSegment_ ||
            !GST_BUFFER_PTS_IS_VALID(buffer))
            return GST_PAD_PROBE_OK;
        const guint64 time = gst_segment_to_stream_time(&*self->soundSegment_, GST_FORMAT_TIME,
                                                        GST_BUFFER_PTS(buffer));
        if (time != GST_CLOCK_TIME_NONE) self->soundStartsAt_ = int64_t(time);
        return GST_PAD_PROBE_OK;
    }
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_STOP:
            // A seek: the sound starts anew at the new place.
            self->soundStartsAt_ = -1;
            self->soundSegment_.reset();
            break;
        case GST_EVENT_SEGMENT: {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            if (segment && segment->format == GST_FORMAT_TIME) self->soundSegment_ = *segment;
            break;
        }
        default:
            break;
    }
    return GST_PAD_PROBE_OK;
}

GstFlowReturn PlaybinPlayer::onNewPreroll(GstElement* sink, gpointer data) {
    auto* self = static_cast<PlaybinPlayer*>(data);
    const uint64_t flushes = self->flushesSoFar();
    if (GstSample* sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink))) {
        self->takeSample(sample, flushes);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

GstFlowReturn PlaybinPlayer::onNewSample(GstElement* sink, gpointer data) {
    auto* self = static_cast<PlaybinPlayer*>(data);
    const uint64_t flushes = self->flushesSoFar();
    if (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        self->takeSample(sample, flushes);
        gst_sample_unref(sample);
    }
    return GST_FLOW_OK;
}

bool PlaybinPlayer::hasPictureSinceFlush() const {
    std::lock_guard lock(frameMutex_);
    return pictureSinceFlush_;
}

uint64_t PlaybinPlayer::flushesSoFar() const {
    std::lock_guard lock(frameMutex_);
    return flushes_;
}

void PlaybinPlayer::takeSample(GstSample* sample, uint64_t flushesBefore) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return;
    const auto format = playbin_colour::avPixelFormat(GST_VIDEO_INFO_FORMAT(&info));
    if (!format) return;
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) return;

    // The mapped picture as the media library's, described as the stream declares it, goes
    // through the engine's own converter: the same copy or conversion, matrix and range as a
    // picture our engine decoded.
    AVFrame* frame = av_frame_alloc();
    if (!frame) {
        gst_video_frame_unmap(&mapped);
        return;
    }
    frame->format = *format;
    frame->width = GST_VIDEO_INFO_WIDTH(&info);
    frame->height = GST_VIDEO_INFO_HEIGHT(&info);
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&mapped) && p < AV_NUM_DATA_POINTERS; ++p) {
        frame->data[p] = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, p));
        frame->linesize[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, p);
    }
    const auto colour = playbin_colour::declaredColour(caps);
    frame->color_range = colour.range;
    frame->colorspace = colour.matrix;
    frame->color_primaries = colour.primaries;
    frame->color_trc = colour.transfer;
    if (GST_VIDEO_INFO_PAR_N(&info) > 0 && GST_VIDEO_INFO_PAR_D(&info) > 0)
        frame->sample_aspect_ratio = {GST_VIDEO_INFO_PAR_N(&info), GST_VIDEO_INFO_PAR_D(&info)};
    // Without buffers of its own the frame is copied into the converter's pool, so the mapping
    // can end right after.
    ConvertResult converted = converter_.convertFrame(frame, kNanoseconds);
    av_frame_free(&frame);
    gst_video_frame_unmap(&mapped);
    auto out = std::dynamic_pointer_cast<VideoVTBFrame>(converted.frame);
    if (!out || !out->corePixelBuffer()) return;
    auto picture = out->corePixelBuffer();

    // Buffer times are running times of the segment; the stream time is the media time.
    int64_t position = 0;
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstSegment* segment = gst_sample_get_segment(sample);
        guint64 streamTime =
            segment ? gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer))
                    : GST_BUFFER_PTS(buffer);
        if (streamTime != GST_CLOCK_TIME_NONE) position = int64_t(streamTime);
    }
    out->setPosition(position);
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        out->setDuration(int64_t(GST_BUFFER_DURATION(buffer)));
    out->setSize(int64_t(gst_buffer_get_size(buffer)));

    std::lock_guard lock(frameMutex_);
    hasVideoCaps_ = true;
    // A flush came while it was converted: it is a picture of the place before the seek.
    if (flushes_ != flushesBefore) return;
    pictureSinceFlush_ = true;
    latest_ = std::move(picture);
    pending_ = std::move(out);
}

}  // namespace zv

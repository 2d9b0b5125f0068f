/*
 * Bridges the now-playing centre and the remote command centre to a media-player object on the
 * session bus. Outward, nowPlayingChanged() takes a snapshot of the state, compares it with the
 * last one and signals what differs; it runs when the centre's observer fires, when the polled
 * volume has moved and when the host changes the volume control or command availability. Inward,
 * transport requests from the desktop become remote commands, while volume and file opening go to
 * callbacks the host installs. Property reads are answered from the centres and callbacks at that
 * moment, and the stored last values serve for comparison and for the track id.
 */
#include "platform/desktop/MprisService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "platform/desktop/DesktopBus.h"
#include "platform/desktop/MprisPlayerAdaptor.h"
#include "platform/desktop/MprisRootAdaptor.h"
#include "platform/desktop/RemoteCommandCenter.h"
#include "platform/dispatch/Clock.h"

namespace zv::platform {

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kTrackPathPrefix = "/org/zorvanviewer/track/";
// A position that differs from where the last one would have moved by more than this is a jump
// (a restart, a seek made without the player layer), which MPRIS clients learn about through the
// Seeked signal like the seeks the centre is told of.
constexpr double kSeekJumpSeconds = 1.0;

// Read when the service is constructed, so a name set after the first shared() call that created
// it does not rename it.
QString& requestedName() {
    static QString name = QString::fromLatin1(MprisService::kServiceName);
    return name;
}

// The application object owns the service, and the QPointer turns null when that deletes it, so
// shared() never hands out a dangling pointer.
QPointer<MprisService>& instance() {
    static QPointer<MprisService> service;
    return service;
}

std::optional<NowPlayingInfo> currentInfo() {
    return NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
}

// For commands that carry no value; a rate or position change fills in its own event and
// dispatches it directly.
RemoteCommandHandlerStatus send(RemoteCommand command) {
    RemoteCommandEvent event;
    event.command = command;
    return RemoteCommandCenter::shared().dispatch(event);
}

}  // namespace

MprisService* MprisService::shared() {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    auto& service = instance();
    if (!service) service = new MprisService(app);
    return service.data();
}

void MprisService::setRequestedServiceName(const QString& name) { requestedName() = name; }

// The adaptors must exist before registerOnBus(), because ExportAdaptors publishes the adaptor
// children of the registered object. As children they are also deleted with the service.
MprisService::MprisService(QObject* parent) : QObject(parent) {
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this, this);
    registerOnBus();
    QPointer<MprisService> self(this);
    observer_ = NowPlayingInfoCenter::defaultCenter().addObserver([self] {
        // Writers may be off the GUI thread; the announcement is made there.
        if (!self) return;
        if (QThread::currentThread() == self->thread()) {
            self->nowPlayingChanged();
        } else {
            // Queued, so self is tested again on arrival: the service may have been destroyed
            // between the posting and the call.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) self->nowPlayingChanged();
                },
                Qt::QueuedConnection);
        }
    });
    // Fills the baseline that later calls, and the volume timer below, compare against.
    nowPlayingChanged();
    // Twice a second is as often as a person notices a volume read elsewhere change.
    volumeWatch_.setInterval(500);
    // Compares with the volume last put in the snapshot, so a steady volume costs one read per
    // tick and sends nothing.
    connect(&volumeWatch_, &QTimer::timeout, this, [this] {
        if (volumeControl_.read && lastPlayer_.value(QStringLiteral("Volume")) != volume())
            nowPlayingChanged();
    });
    volumeWatch_.start();
}

MprisService::~MprisService() {
    // The observer goes first, so the centre holds no callback for a service that is being torn
    // down.
    NowPlayingInfoCenter::defaultCenter().removeObserver(observer_);
    if (registered_) {
        if (auto bus = DesktopBus::session()) {
            bus->unregisterObject(QString::fromLatin1(kObjectPath));
            bus->unregisterService(serviceName_);
        }
    }
}

// The object is registered before the name, so a client that reacts to the name appearing already
// finds something to talk to. If neither name can be had, the object is withdrawn again and
// registered_ stays false.
void MprisService::registerOnBus() {
    auto bus = DesktopBus::session();
    if (!bus) return;
    if (!bus->registerObject(QString::fromLatin1(kObjectPath), this,
                             QDBusConnection::ExportAdaptors))
        return;
    // A second viewer process takes a per-process name, as MPRIS asks.
    const QString plain = requestedName();
    const QString perProcess =
        plain + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    for (const QString& name : {plain, perProcess}) {
        if (bus->registerService(name)) {
            serviceName_ = name;
            registered_ = true;
            return;
        }
    }
    bus->unregisterObject(QString::fromLatin1(kObjectPath));
}

QString MprisService::playbackStatus() const {
    switch (NowPlayingInfoCenter::defaultCenter().playbackState()) {
        case NowPlayingPlaybackState::playing:
            return QStringLiteral("Playing");
        case NowPlayingPlaybackState::paused:
            return QStringLiteral("Paused");
        default:
            return QStringLiteral("Stopped");
    }
}

// Depends on lastTitle_ and trackNumber_, which nowPlayingChanged() updates. The first title gives
// /org/zorvanviewer/track/1; with no now-playing information the id is the NoTrack path MPRIS
// reserves.
QString MprisService::currentTrackId() const {
    if (!lastTitle_) return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QString::fromLatin1(kTrackPathPrefix) + QString::number(trackNumber_);
}

// Empty when nothing is playing. Otherwise the track id is always there and the other entries are
// left out when the dictionary lacks them, rather than sent blank.
QVariantMap MprisService::metadata() const {
    QVariantMap map;
    auto info = currentInfo();
    if (!info) return map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(currentTrackId())));
    auto text = [&](const char* key) -> std::optional<QString> {
        if (auto v = nowPlayingValue<std::string>(*info, key)) return QString::fromStdString(*v);
        return std::nullopt;
    };
    if (auto v = text(NowPlayingKey::kTitle)) map.insert(QStringLiteral("xesam:title"), *v);
    if (auto v = text(NowPlayingKey::kArtist))
        map.insert(QStringLiteral("xesam:artist"), QStringList{*v});
    if (auto v = text(NowPlayingKey::kAlbumTitle)) map.insert(QStringLiteral("xesam:album"), *v);
    if (auto v = text(NowPlayingKey::kAlbumArtist))
        map.insert(QStringLiteral("xesam:albumArtist"), QStringList{*v});
    if (auto art = nowPlayingValue<MediaItemArtwork>(*info, NowPlayingKey::kArtwork))
        map.insert(QStringLiteral("mpris:artUrl"), QString::fromStdString(art->url));
    // MPRIS lengths are whole microseconds, so 90.5 s becomes 90500000. An infinite, NaN or zero
    // duration gives no length entry, which also keeps llround within values it can convert.
    if (auto d = nowPlayingValue<double>(*info, NowPlayingKey::kPlaybackDuration);
        d && std::isfinite(*d) && *d > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(std::llround(*d * 1e6)));
    return map;
}

double MprisService::rate() const {
    auto info = currentInfo();
    if (!info) return 1.0;
    return nowPlayingValue<double>(*info, NowPlayingKey::kPlaybackRate).value_or(1.0);
}

// Stores nothing here: rate() goes on reporting the centre's value until a writer there changes
// it.
void MprisService::setRate(double rate) {
    if (!std::isfinite(rate) || rate <= 0) return;  // 0 would mean "pause" to MPRIS clients
    RemoteCommandEvent event;
    event.command = RemoteCommand::changePlaybackRate;
    event.playbackRate = float(rate);
    RemoteCommandCenter::shared().dispatch(event);
}

// In seconds until the last line. Without a usable player clock, an elapsed time of 10 s written 4
// s ago at rate 1.5 while playing gives 10 + 4 * 1.5 = 16 s, returned as 16000000; in other states
// it stays at 10 s.
qlonglong MprisService::positionMicroseconds() const {
    auto& center = NowPlayingInfoCenter::defaultCenter();
    auto info = center.nowPlayingInfo();
    if (!info) return 0;
    double elapsed =
        nowPlayingValue<double>(*info, NowPlayingKey::kElapsedPlaybackTime).value_or(0);
    const std::optional<double> fromPlayer = positionSource_ ? positionSource_() : std::nullopt;
    if (fromPlayer && std::isfinite(*fromPlayer))
        elapsed = *fromPlayer;
    else if (center.playbackState() == NowPlayingPlaybackState::playing)
        elapsed += (mediaClockSeconds() - center.elapsedTimeWrittenAt()) * rate();
    if (auto d = nowPlayingValue<double>(*info, NowPlayingKey::kPlaybackDuration); d && *d > 0)
        elapsed = std::min(elapsed, *d);
    // Comes after the clamp to the duration, because a NaN passes through std::min and must not
    // reach llround.
    if (!std::isfinite(elapsed) || elapsed < 0) elapsed = 0;
    return qlonglong(std::llround(elapsed * 1e6));
}

bool MprisService::canGoNext() const {
    return RemoteCommandCenter::shared().isAvailable(RemoteCommand::nextTrack);
}
bool MprisService::canGoPrevious() const {
    return RemoteCommandCenter::shared().isAvailable(RemoteCommand::previousTrack);
}
bool MprisService::canPlay() const {
    return RemoteCommandCenter::shared().isAvailable(RemoteCommand::play);
}
bool MprisService::canPause() const {
    return RemoteCommandCenter::shared().isAvailable(RemoteCommand::pause);
}
bool MprisService::canSeek() const {
    return RemoteCommandCenter::shared().isAvailable(RemoteCommand::changePlaybackPosition);
}

// The transport calls drop the dispatch status and leave the reported state alone; a change shows
// on the bus once the centre reports it.
void MprisService::play() { send(RemoteCommand::play); }
void MprisService::pause() { send(RemoteCommand::pause); }
void MprisService::playPause() { send(RemoteCommand::togglePlayPause); }

// Next and Previous go to another track or do nothing, as MPRIS has it: a seek in their place
// would answer a wish for the next file with a jump inside this one.
void MprisService::next() { send(RemoteCommand::nextTrack); }
void MprisService::previous() { send(RemoteCommand::previousTrack); }

double MprisService::volume() const {
    if (volumeControl_.read)
        if (auto v = volumeControl_.read()) return std::clamp(*v, 0.0, 1.0);
    return 1.0;
}

void MprisService::setVolume(double volume) {
    // MPRIS: a negative volume is taken as 0; above 1 would amplify, which the player cannot.
    if (!std::isfinite(volume) || !volumeControl_.write) return;
    volumeControl_.write(std::clamp(volume, 0.0, 1.0));
    // Reads the volume back and announces what the host actually took, without waiting for the
    // next timer tick.
    nowPlayingChanged();
}

void MprisService::setPositionSource(std::function<std::optional<double>()> source) {
    positionSource_ = std::move(source);
}

void MprisService::setVolumeControl(VolumeControl control) {
    volumeControl_ = std::move(control);
    // The new control may report another volume than the one last announced, or than the 1.0 used
    // without a control.
    nowPlayingChanged();
}

void MprisService::setOpener(std::function<void(const QString& localPath)> opener) {
    opener_ = std::move(opener);
}

void MprisService::openUri(const QString& uri) {
    const QUrl url(uri);
    if (!opener_ || !url.isLocalFile()) return;
    // Opened once the call has been answered: opening can show an alert with a loop of its own,
    // and the caller (a file manager, playerctl) would otherwise wait for it to be dismissed,
    // and give up after D-Bus's 25 s.
    QMetaObject::invokeMethod(
        this,
        [this, path = url.toLocalFile()] {
            // Tested again because the host may have replaced or cleared the opener while the call
            // was queued. With this as context, Qt drops the call if the service is gone by then.
            if (opener_) opener_(path);
        },
        Qt::QueuedConnection);
}

// MPRIS seeks are relative and the remote command is absolute, so the offset is added to the
// current position. At 10 s, an offset of -15000000 gives -5 s, which is raised to 0.
void MprisService::seek(qlonglong offsetMicroseconds) {
    RemoteCommandEvent event;
    event.command = RemoteCommand::changePlaybackPosition;
    // Added in doubles: a client's offset may be anything up to the 64-bit limit, and the sum
    // must not overflow.
    event.positionTime =
        std::max(0.0, (double(positionMicroseconds()) + double(offsetMicroseconds)) / 1e6);
    RemoteCommandCenter::shared().dispatch(event);
}

void MprisService::setPosition(const QString& trackId, qlonglong positionMicroseconds) {
    // MPRIS: a stale track id or a position outside the track is ignored.
    if (trackId != currentTrackId() || positionMicroseconds < 0) return;
    if (auto info = currentInfo()) {
        auto d = nowPlayingValue<double>(*info, NowPlayingKey::kPlaybackDuration);
        // The end itself is still accepted: in a 120 s track 120000000 passes and 120000001 is
        // ignored. Without a known duration there is no upper limit.
        if (d && *d > 0 && double(positionMicroseconds) / 1e6 > *d) return;
    }
    RemoteCommandEvent event;
    event.command = RemoteCommand::changePlaybackPosition;
    event.positionTime = double(positionMicroseconds) / 1e6;
    RemoteCommandCenter::shared().dispatch(event);
}

// Compares the present state with the last snapshot, stores the new one, then signals the
// differences. The title step must come first, since metadata() takes its track id from it.
void MprisService::nowPlayingChanged() {
    auto info = currentInfo();
    std::optional<std::string> title;
    // Information without a title counts as an empty title, which differs from no information at
    // all, so an untitled file still gets a track number.
    if (info) title = nowPlayingValue<std::string>(*info, NowPlayingKey::kTitle).value_or("");
    if (title != lastTitle_) {
        lastTitle_ = title;
        // Only a changed title starts a new number, so other metadata edits keep the id clients
        // hold. Losing the information clears the title without counting, and the same title
        // coming back gets a fresh number.
        if (title) ++trackNumber_;
    }

    QVariantMap now;
    now.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    now.insert(QStringLiteral("Metadata"), metadata());
    now.insert(QStringLiteral("Rate"), rate());
    now.insert(QStringLiteral("CanGoNext"), canGoNext());
    now.insert(QStringLiteral("CanGoPrevious"), canGoPrevious());
    now.insert(QStringLiteral("CanPlay"), canPlay());
    now.insert(QStringLiteral("CanPause"), canPause());
    now.insert(QStringLiteral("CanSeek"), canSeek());
    now.insert(QStringLiteral("Volume"), volume());
    // On the first call lastPlayer_ is empty, so every property counts as changed.
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (lastPlayer_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());

    // A jump of the elapsed time (a seek) is announced, steady progress is not: the new
    // position is compared with where the last one would have moved by now.
    const double nowSeconds = mediaClockSeconds();
    const qlonglong position = positionMicroseconds();
    bool jumped = false;
    if (lastPosition_) {
        double expected = double(*lastPosition_);
        // Uses the previous rate and playing state, because those governed the time since the last
        // snapshot. From 10 s at rate 2, three seconds later 16 s is expected: 16.8 s is steady
        // progress, 40 s is a jump. If it was not playing, the expected position stays at 10 s.
        if (lastPlaying_) expected += (nowSeconds - lastPositionAt_) * lastRate_ * 1e6;
        jumped = std::abs(double(position) - expected) > kSeekJumpSeconds * 1e6;
    }
    // The centre's own count catches seeks too short for the one-second threshold.
    const uint64_t seeks = NowPlayingInfoCenter::defaultCenter().elapsedTimeJumps();
    if (seeks != lastSeeks_) jumped = true;
    lastSeeks_ = seeks;
    lastPosition_ = position;
    lastPositionAt_ = nowSeconds;
    lastRate_ = rate();
    lastPlaying_ =
        NowPlayingInfoCenter::defaultCenter().playbackState() == NowPlayingPlaybackState::playing;
    // The last values are stored even when the service is off the bus, because the track id, the
    // volume timer and the next jump test rely on them.
    lastPlayer_ = now;

    if (!registered_) return;
    if (!changed.isEmpty()) emitPropertiesChanged(QString::fromLatin1(kPlayerInterface), changed);
    if (jumped) {
        auto bus = DesktopBus::session();
        if (!bus) return;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                         QString::fromLatin1(kPlayerInterface),
                                                         QStringLiteral("Seeked"));
        // Must stay a qlonglong, since Seeked carries a signed 64-bit position in microseconds.
        signal << position;
        bus->send(signal);
    }
}

void MprisService::emitPropertiesChanged(const QString& interface, const QVariantMap& changed) {
    auto bus = DesktopBus::session();
    if (!bus) return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The argument order is fixed by the D-Bus properties interface: interface name, changed
    // values, then names of invalidated properties. The last list is empty because new values are
    // sent along.
    signal << interface << changed << QStringList();
    bus->send(signal);
}

}  // namespace zv::platform

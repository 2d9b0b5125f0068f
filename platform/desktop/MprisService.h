#pragma once
// Publishes the now-playing information on the desktop's media-player interface (MPRIS:
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at /org/mpris/MediaPlayer2 on the
// session bus) and turns the desktop's requests into remote commands:
//
//     Play → play            Pause, Stop → pause        PlayPause → toggle play/pause
//     Seek(offset) → change playback position (elapsed + offset)
//     SetPosition(track, position) → change playback position (position), current track only
//     Rate = r → change playback rate(r)
//     Next → next track    Previous → previous track (CanGoNext/CanGoPrevious: only while a
//     target is there and enabled, that is while there is a next or previous file)
//     Volume (read, write) → the host's volume (see setVolumeControl)
//     OpenUri(uri) → the host's opener (see setOpener)
//
// Metadata comes from the dictionary: title, artist, album, album artist, artwork URL and the
// duration; the position is the host's player's own clock when the host gives one (see
// setPositionSource), else the elapsed time moved on by the rate while playing. Language
// options have no MPRIS equivalent and stay in the dictionary. Qt D-Bus does not emit
// PropertiesChanged for adaptor properties, so this class emits it by hand for every change.
//
// No session bus, or the name cannot be had: the service stays unregistered and nothing else
// changes.
//
// Threads: GUI thread only (created there; D-Bus calls arrive through its event loop). Observes
// the now-playing centre, whose writers are on the same thread.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "platform/desktop/NowPlayingInfoCenter.h"

namespace zv::platform {

class MprisService : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.zorvanviewer";

    // The process's service, started on first use; null without a QCoreApplication or off the
    // GUI thread. It belongs to the application object and ends with it.
    static MprisService* shared();
    // The bus name to ask for, before first use (tests keep their service apart from a running
    // viewer's); the default is kServiceName.
    static void setRequestedServiceName(const QString& name);

    ~MprisService() override;

    bool isRegistered() const { return registered_; }
    // The bus name actually held (a per-process suffix when another viewer holds the plain one).
    QString serviceName() const { return serviceName_; }

    // --- what the adaptors read and call ---
    QString playbackStatus() const;
    QVariantMap metadata() const;
    double rate() const;
    void setRate(double rate);
    qlonglong positionMicroseconds() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;

    void play();
    void pause();
    void playPause();
    void next();
    void previous();
    void seek(qlonglong offsetMicroseconds);
    void setPosition(const QString& trackId, qlonglong positionMicroseconds);
    double volume() const;
    void setVolume(double volume);
    void openUri(const QString& uri);

    // The host's volume (0...1) as the desktop reads and writes it; without one the desktop
    // reads full volume and its writes change nothing. The volume is looked at twice a second
    // and a change announced: the host changes it in several places (keys, the wheel) that need
    // not each know the bus.
    struct VolumeControl {
        std::function<std::optional<double>()> read;  // nothing while there is no player
        std::function<void(double)> write;
    };
    void setVolumeControl(VolumeControl control);
    // Where the host's player stands (seconds), read at each Position request; nothing while
    // there is no player. Moving the elapsed time on by the rate would run ahead while the player
    // waits for pictures (after a seek, when buffering) with the state still "playing".
    void setPositionSource(std::function<std::optional<double>()> source);
    // Opens a file the desktop asks for (OpenUri with a file:// URI); other schemes are refused.
    // The opener runs after the call has been answered, from the event loop.
    void setOpener(std::function<void(const QString& localPath)> opener);
    // Announces what the remote commands' availability now says (CanGoNext, ...).
    void commandsChanged() { nowPlayingChanged(); }

  private:
    explicit MprisService(QObject* parent);
    void registerOnBus();
    void nowPlayingChanged();
    void emitPropertiesChanged(const QString& interface, const QVariantMap& changed);
    QString currentTrackId() const;

    uint64_t lastSeeks_ = 0;  // the centre's seek count last announced
    bool registered_ = false;
    QString serviceName_;
    NowPlayingInfoCenter::ObserverToken observer_ = 0;
    // What was last announced, so that only real changes are signalled.
    QVariantMap lastPlayer_;
    std::optional<qlonglong> lastPosition_;
    double lastPositionAt_ = 0;
    double lastRate_ = 1.0;
    bool lastPlaying_ = false;
    std::optional<std::string> lastTitle_;
    qulonglong trackNumber_ = 0;
    VolumeControl volumeControl_;
    std::function<std::optional<double>()> positionSource_;
    QTimer volumeWatch_;
    std::function<void(const QString&)> opener_;
};

}  // namespace zv::platform

#pragma once
// Publishes the now-playing information on the desktop's media-player interface (MPRIS:
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at /org/mpris/MediaPlayer2 on the
// session bus) and turns the desktop's requests into remote commands:
//
//     Play → play            Pause, Stop → pause        PlayPause → toggle play/pause
//     Seek(offset) → change playback position (elapsed + offset)
//     SetPosition(track, position) → change playback position (position), current track only
//     Rate = r → change playback rate(r)
//     Next → next track, else seek forward    Previous → previous track, else seek backward
//
// Metadata comes from the dictionary: title, artist, album, album artist, artwork URL and the
// duration; the position is the elapsed time moved on by the rate while playing. Language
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
#include <QVariantMap>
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
};

}  // namespace zv::platform

/*
 * Declares the D-Bus face of the player: Qt's meta-object system exports the properties and public
 * slots below under the interface name in Q_CLASSINFO. The C++ spelling of those names is thus the
 * wire protocol, and renaming one breaks clients. Values come from MprisService, apart from the
 * rate limits and CanControl, which are fixed here.
 */
#pragma once
// org.mpris.MediaPlayer2.Player on the MprisService object; every member forwards to the service.
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace zv::platform {

class MprisService;

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

  public:
    // MprisService passes itself for both arguments: as parent it owns the adaptor, and exporting
    // the object's adaptors finds this one among its children.
    MprisPlayerAdaptor(MprisService* service, QObject* parent);

    QString playbackStatus() const;
    double rate() const;
    void setRate(double rate);
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    // The time-pitch unit's range.
    double minimumRate() const { return 0.25; }
    double maximumRate() const { return 4.0; }
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    // To MPRIS clients false would mean that nothing here can be controlled, whatever the other
    // Can properties say.
    bool canControl() const { return true; }

  public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

  signals:
    // Position is in microseconds, like the Position property.
    void Seeked(qlonglong Position);

  private:
    // Not owned; the service is also the parent, so it deletes this adaptor.
    MprisService* service_;
};

}  // namespace zv::platform

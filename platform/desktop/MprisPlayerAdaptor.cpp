/*
 * Passes D-Bus property reads, writes and method calls on the player interface straight to
 * MprisService. No state is kept here, so every answer reflects the service at the time of the
 * call, and checks on arguments such as rate, volume and track id are left to it. The service
 * pointer is used without a null check and must outlive the adaptor.
 */
#include "platform/desktop/MprisPlayerAdaptor.h"

#include "platform/desktop/MprisService.h"

namespace zv::platform {

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service, QObject* parent)
    : QDBusAbstractAdaptor(parent), service_(service) {
    // Signals of the parent object are not relayed to the bus; MprisService builds and sends its
    // own Seeked message.
    setAutoRelaySignals(false);
}

QString MprisPlayerAdaptor::playbackStatus() const { return service_->playbackStatus(); }
double MprisPlayerAdaptor::rate() const { return service_->rate(); }
void MprisPlayerAdaptor::setRate(double rate) { service_->setRate(rate); }
QVariantMap MprisPlayerAdaptor::metadata() const { return service_->metadata(); }
qlonglong MprisPlayerAdaptor::position() const { return service_->positionMicroseconds(); }
bool MprisPlayerAdaptor::canGoNext() const { return service_->canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return service_->canGoPrevious(); }
bool MprisPlayerAdaptor::canPlay() const { return service_->canPlay(); }
bool MprisPlayerAdaptor::canPause() const { return service_->canPause(); }
bool MprisPlayerAdaptor::canSeek() const { return service_->canSeek(); }

void MprisPlayerAdaptor::Next() { service_->next(); }
double MprisPlayerAdaptor::volume() const { return service_->volume(); }
void MprisPlayerAdaptor::setVolume(double volume) { service_->setVolume(volume); }
void MprisPlayerAdaptor::OpenUri(const QString& Uri) { service_->openUri(Uri); }
void MprisPlayerAdaptor::Previous() { service_->previous(); }
void MprisPlayerAdaptor::Pause() { service_->pause(); }
void MprisPlayerAdaptor::PlayPause() { service_->playPause(); }
// Stop sends the same pause command as Pause, so the position is not reset here.
void MprisPlayerAdaptor::Stop() { service_->pause(); }
void MprisPlayerAdaptor::Play() { service_->play(); }
void MprisPlayerAdaptor::Seek(qlonglong Offset) { service_->seek(Offset); }
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    service_->setPosition(TrackId.path(), Position);
}

}  // namespace zv::platform

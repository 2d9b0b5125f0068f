/*
 * Keeps the viewer's remembered values in an INI file through QSettings. load() copies the simple
 * values into members once, at construction; the setters change the members and set dirty_, and
 * save() writes them back if anything changed. Resume positions have no member: they are read from
 * and put straight into the QSettings object, with the resumeOrder list to limit their number.
 * After a failed read writable_ is false, and neither route changes the file.
 */
#include "app/ViewerSettings.h"

#include <QCryptographicHash>
#include <QSettings>
#include <cmath>

#include "platform/dispatch/Log.h"

namespace zv {

namespace {
// A film left this close to its start or end has nothing to resume.
constexpr double kResumeMarginSeconds = 10;
// Films remembered at most; the oldest go first.
constexpr int kMaxRememberedFilms = 100;
// A slideshow interval beyond this is garbage in the file.
constexpr int kMaxSlideshowSeconds = 3600;

void note(const QString& text) { platform::logMessage("app", text.toStdString()); }

// A path as a key of its own: any characters (slashes, brackets, newlines) become hex.
QString keyFor(const QString& path) {
    // The key has the same length for any path, and the path cannot be read back from it. A film
    // that is moved or renamed gets a new key, so its old position is not found.
    return QStringLiteral("resume/") +
           QString::fromLatin1(
               QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}
}  // namespace

ViewerSettings& ViewerSettings::shared() {
    static ViewerSettings settings;
    return settings;
}

ViewerSettings::ViewerSettings()
    : file_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                        QStringLiteral("ZorvanViewer"),
                                        QStringLiteral("zorvan-viewer"))) {
    load();
}

ViewerSettings::ViewerSettings(const QString& filePath)
    : file_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    load();
}

// Does not call save(): changes held only in the members, such as the volume, are lost unless
// save() ran before.
ViewerSettings::~ViewerSettings() = default;

void ViewerSettings::load() {
    if (file_->status() != QSettings::NoError) {
        // Garbage or unreadable: start from the defaults and leave the file as it is (QSettings
        // writes nothing back to a file it could not read).
        note(QStringLiteral("settings file %1 unreadable; using defaults").arg(file_->fileName()));
        writable_ = false;
        return;
    }
    bool ok = false;
    const double volume = file_->value(QStringLiteral("volume"), 1.0).toDouble(&ok);
    // A value that is no number or out of range leaves the member's default: "1.5" or "nan" keeps
    // the volume at 1.
    if (ok && std::isfinite(volume) && volume >= 0 && volume <= 1) volume_ = float(volume);
    muted_ = file_->value(QStringLiteral("muted"), false).toBool();
    lastFolder_ = file_->value(QStringLiteral("lastFolder")).toString();
    alwaysKeepRotation_ =
        file_->value(QStringLiteral("pictures/alwaysKeepRotation"), false).toBool();
    // The default 0 fails the test below, so a missing entry leaves slideshowSeconds_ at 0,
    // meaning not chosen yet.
    const int seconds = file_->value(QStringLiteral("pictures/slideshowSeconds"), 0).toInt(&ok);
    if (ok && seconds > 0 && seconds <= kMaxSlideshowSeconds) slideshowSeconds_ = seconds;
}

void ViewerSettings::setAlwaysKeepRotation(bool always) {
    if (always == alwaysKeepRotation_) return;
    alwaysKeepRotation_ = always;
    // Written at once: the choice was made in a question, a moment that matters.
    dirty_ = true;
    save();
}

void ViewerSettings::setSlideshowSeconds(int seconds) {
    // Values out of range are refused, not clamped: 0 and 3601 change nothing, 3600 is taken. The
    // file is written at the next save().
    if (seconds <= 0 || seconds > kMaxSlideshowSeconds || seconds == slideshowSeconds_) return;
    slideshowSeconds_ = seconds;
    dirty_ = true;
}

void ViewerSettings::setVolume(float volume, bool muted) {
    // Tested before the clamp, because fmax(0, NaN) is 0 and would silently turn the sound down.
    if (!std::isfinite(volume)) return;
    volume = std::fmin(1.0f, std::fmax(0.0f, volume));
    if (volume == volume_ && muted == muted_) return;
    volume_ = volume;
    muted_ = muted;
    dirty_ = true;
}

void ViewerSettings::setLastFolder(const QString& folder) {
    // An empty folder is ignored, so a stored one can be replaced here but not cleared.
    if (folder.isEmpty() || folder == lastFolder_) return;
    lastFolder_ = folder;
    dirty_ = true;
    save();
}

std::optional<double> ViewerSettings::resumePosition(const QString& path) const {
    bool ok = false;
    // Reads the QSettings object, so a position noted earlier in this run is found even before it
    // is saved. A film without an entry fails the conversion and gives nullopt.
    const double seconds = file_->value(keyFor(path) + QStringLiteral("/position")).toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    return seconds;
}

void ViewerSettings::noteLeftAt(const QString& path, double positionSeconds,
                                double durationSeconds) {
    if (path.isEmpty() || !writable_) return;
    // For a film of 600 seconds, positions from 10 to 590 are stored; 5 or 595 drops the film's
    // earlier entry instead. NaN or an infinite length, as a live stream may report, counts as
    // nothing to resume.
    if (!std::isfinite(positionSeconds) || !std::isfinite(durationSeconds) ||
        durationSeconds < kResumeMinimumSeconds || positionSeconds < kResumeMarginSeconds ||
        positionSeconds > durationSeconds - kResumeMarginSeconds) {
        forget(path);
        return;
    }
    const QString key = keyFor(path);
    file_->setValue(key + QStringLiteral("/position"), positionSeconds);
    // Most recent last, so the oldest can be let go.
    QStringList order = file_->value(QStringLiteral("resumeOrder")).toStringList();
    // Taking the key out first keeps it in the list once and moves it to the end. With 100 films
    // remembered a new one makes 101, and the loop drops the first key together with its position.
    order.removeAll(key);
    order << key;
    while (order.size() > kMaxRememberedFilms) file_->remove(order.takeFirst());
    file_->setValue(QStringLiteral("resumeOrder"), order);
    dirty_ = true;
}

void ViewerSettings::forget(const QString& path) {
    const QString key = keyFor(path);
    // A film that was never remembered leaves dirty_ alone, so it causes no write.
    if (!writable_ || !file_->contains(key + QStringLiteral("/position"))) return;
    // Removing the group's key also removes the "/position" entry below it.
    file_->remove(key);
    QStringList order = file_->value(QStringLiteral("resumeOrder")).toStringList();
    order.removeAll(key);
    file_->setValue(QStringLiteral("resumeOrder"), order);
    dirty_ = true;
}

void ViewerSettings::save() {
    if (!dirty_ || !writable_) return;
    file_->setValue(QStringLiteral("volume"), double(volume_));
    file_->setValue(QStringLiteral("muted"), muted_);
    file_->setValue(QStringLiteral("lastFolder"), lastFolder_);
    file_->setValue(QStringLiteral("pictures/alwaysKeepRotation"), alwaysKeepRotation_);
    // Leaves the entry out until the user has chosen an interval.
    if (slideshowSeconds_ > 0)
        file_->setValue(QStringLiteral("pictures/slideshowSeconds"), slideshowSeconds_);
    // Writes to the disk now rather than at some later point, so that status() below tells how
    // this write went.
    file_->sync();
    dirty_ = false;
    if (file_->status() != QSettings::NoError)
        note(QStringLiteral("settings file %1 could not be written").arg(file_->fileName()));
}

}  // namespace zv

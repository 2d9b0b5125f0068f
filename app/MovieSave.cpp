#include "app/MovieSave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/FilePanels.h"
#include "app/MoviePartCopy.h"
#include "app/SaveNames.h"
#include "app/Translations.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/OperationQueue.h"

namespace zv {

namespace {
// Without a size to divide by, the title counts megabytes in steps of this many.
constexpr std::uint64_t kUnknownSizeStepBytes = 16ull * 1024 * 1024;
constexpr std::uint64_t kMegabyte = 1024ull * 1024;
}  // namespace

MovieSave::MovieSave()
    : queue_(std::make_shared<platform::OperationQueue>("queue", 1)),
      group_(std::make_unique<platform::DispatchGroup>()) {
    queue_->setQualityOfService(platform::QualityOfService::background);
}

MovieSave::~MovieSave() {
    // The application is going: a copy still running is abandoned, not left half-renamed.
    if (cancel_) cancel_->store(true);
    group_->waitFor(kCancelWaitSeconds);
}

QString MovieSave::progressTitle(const QString& name, std::uint64_t copied, std::uint64_t size) {
    if (size == 0) return name + QStringLiteral(" - %1 MB").arg(copied / kMegabyte);
    return name + QStringLiteral(" - %1 %").arg(copied * 100 / size);
}

void MovieSave::start() { begin(std::nullopt); }

void MovieSave::startPart(double startSeconds, double endSeconds) {
    begin(Part{startSeconds, endSeconds});
}

QString MovieSave::partName(const QString& source, double startSeconds, double endSeconds) {
    auto clock = [](double seconds) {
        const int total = int(std::max(0.0, seconds));
        return QStringLiteral("%1-%2-%3")
            .arg(total / 3600, 2, 10, QChar(u'0'))
            .arg(total / 60 % 60, 2, 10, QChar(u'0'))
            .arg(total % 60, 2, 10, QChar(u'0'));
    };
    const QFileInfo info(source);
    return info.completeBaseName() + u' ' + clock(startSeconds) + u' ' + clock(endSeconds) + u'.' +
           info.suffix();
}

void MovieSave::begin(std::optional<Part> part) {
    AppDelegate& app = AppDelegate::shared();
    if (app.movieFileSaving()) {
        Dialog::showMessage(localized("file.save"));
        return;
    }
    AppWindow* window = app.window();
    const QString title = window ? window->windowTitle() : QString();
    app.setMovieFileSaving(true);
    const QString source = app.movieFile();
    // The copy holds the source's bytes unchanged, so it keeps the source's type: an MP3 saved
    // as ".mp4" would be a wrong file.
    const QString extension = QFileInfo(source).suffix();
    const QString offered = part ? partName(source, part->startSeconds, part->endSeconds)
                                 : defaultSaveName(source.isEmpty() ? title : source, extension);
    const QString destination = FilePanels::chooseSaveUrl(window, offered, extension);
    if (destination.isEmpty() || source.isEmpty()) {
        app.setMovieFileSaving(false);
        return;
    }
    if (isSameFile(QFile::encodeName(source).toStdString(),
                   QFile::encodeName(destination).toStdString())) {
        app.setMovieFileSaving(false);
        Dialog::showMessage(localized("Save.sameFile"));
        return;
    }
    const qint64 sizeOrError = QFileInfo(source).size();
    // A part counts its progress in thousandths of itself, not in bytes.
    const std::uint64_t size = part              ? kMoviePartProgressSteps
                               : sizeOrError > 0 ? static_cast<std::uint64_t>(sizeOrError)
                                                 : 0;

    window_ = window;
    copying_ = true;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    QPointer<MovieSave> self(this);
    // The name the progress and the message show: the file actually written.
    const QString name = QFileInfo(destination).fileName();
    group_->async(queue_, [self, cancel = cancel_, source, destination, size, title, name, part] {
        // Progress reaches the title only when the text changes: a percent, or a step of
        // megabytes, not every chunk.
        std::uint64_t lastShown = UINT64_MAX;
        auto progress = [&](std::uint64_t copied) {
            const std::uint64_t step =
                size > 0 ? copied * 100 / size : copied / kUnknownSizeStepBytes;
            if (step == lastShown) return;
            lastShown = step;
            const QString text = progressTitle(name, copied, size);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, text] {
                    if (self && self->window_) self->window_->setWindowTitle(text);
                },
                Qt::QueuedConnection);
        };
        const std::string from = QFile::encodeName(source).toStdString();
        const std::string to = QFile::encodeName(destination).toStdString();
        MovieFileCopyResult result =
            part ? copyMoviePart(from, to, part->startSeconds, part->endSeconds, progress, *cancel)
                 : copyMovieFile(from, to, progress, *cancel);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, title, name] {
                if (self) self->finish(result, title, name);
            },
            Qt::QueuedConnection);
    });
}

void MovieSave::finish(MovieFileCopyResult result, const QString& title, const QString& name) {
    copying_ = false;
    if (window_) window_->setWindowTitle(title);
    AppDelegate::shared().setMovieFileSaving(false);
    switch (result.status) {
        case MovieFileCopyResult::Status::copied:
            Dialog::showMessage(name + u'-' + localized("Save.success"));
            break;
        case MovieFileCopyResult::Status::sameFile:
            Dialog::showMessage(localized("Save.sameFile"));
            break;
        case MovieFileCopyResult::Status::failed:
            Dialog::showMessage(localized("Save.fail"));
            break;
        case MovieFileCopyResult::Status::cancelled:
            break;
    }
}

void MovieSave::cancelAndWait() {
    if (!copying_) return;
    if (cancel_) cancel_->store(true);
    group_->waitFor(kCancelWaitSeconds);
    // The copy's end is queued behind us; handle the bookkeeping now, the queued call then finds
    // nothing to do but reset the title of a window that is closing.
    copying_ = false;
    AppDelegate::shared().setMovieFileSaving(false);
}

bool MovieSave::waitForFinished(double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (copying_) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace zv

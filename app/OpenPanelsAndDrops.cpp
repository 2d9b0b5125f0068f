/*
 * Turns paths from a drop, a file panel or other callers into one thing shown through the Routes
 * callbacks. A drop is first narrowed to local files, then to those a shown film did not take as
 * subtitles, and the rest goes through openFiles, which stops at the first file that opens. The
 * two browse methods share chooseFile but not openFiles: they sort the single choice by its kind
 * and call a route directly. The shared FileList is changed only when several files are given
 * together.
 */
#include "app/OpenPanelsAndDrops.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <optional>

#include "app/AppWindow.h"
#include "app/ContentKind.h"
#include "app/Dialog.h"
#include "app/FileList.h"
#include "app/FilePanels.h"
#include "app/MovieController.h"
#include "app/PictureController.h"
#include "app/PlaybackStatistics.h"
#include "app/Translations.h"

namespace zv {

namespace {

// The first file of a kind we show in `folder`, in natural order.
std::optional<QString> firstFileIn(const QString& folder) {
    // Read unsorted because naturalLess sets the order just below. Subfolders are not searched.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::NoSort);
    std::sort(names.begin(), names.end(), naturalLess);
    for (const QString& name : names) {
        const QString path = QDir(folder).absoluteFilePath(name);
        if (contentKindByName(path) != ContentKind::none) return path;
    }
    return std::nullopt;
}

}  // namespace

OpenPanelsAndDrops::OpenPanelsAndDrops(Routes routes, FileList& list)
    : routes_(std::move(routes)), list_(list) {}

QString OpenPanelsAndDrops::cannotOpenText(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return localized("Open.notThere").arg(info.fileName());
    return localized("Open.cannotOpen").arg(info.fileName());
}

// True as soon as one file is shown; `why` is then left untouched, even if earlier files were
// refused. For three paths where the first is missing and the second opens, the third is never
// tried.
bool OpenPanelsAndDrops::openFiles(const QStringList& paths, QString* why) {
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // A folder with nothing to show adds no entry and is not counted as refused; the last
            // branch below tells of it when no other file was given.
            if (auto first = firstFileIn(info.absoluteFilePath())) files << *first;
            continue;
        }
        files << info.absoluteFilePath();
    }
    QStringList refused;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // Also catches a missing file, which cannotOpenText then reports as not there.
        if (!QFileInfo(path).isReadable()) {
            refused << path;
            continue;
        }
        const ContentKind kind = contentKindOf(path);
        if (kind == ContentKind::none) {
            refused << path;
            continue;
        }
        // Given together: the files that step together with the one opened form the list.
        if (files.size() > 1) {
            // Rebuilt for each file tried and set before show. The file itself stays in the list
            // whatever kind its name suggests.
            QStringList list;
            for (const QString& other : files)
                if (other == path || FileList::stepsTogether(kind, contentKindByName(other)))
                    list << other;
            list_.setFiles(list, path);
        }
        if (routes_.show(path)) return true;
        // A picture that did not open has told why already.
        if (contentKindOf(path) != ContentKind::picture) refused << path;
    }
    // Only the first refusal is told. If pictures alone failed, `why` stays as it was, so
    // openDropped adds no second message.
    if (why && !refused.isEmpty())
        *why = cannotOpenText(refused.front());
    else if (why && paths.size() > 0 && files.isEmpty())
        *why = localized("Open.nothingToOpen");
    return false;
}

void OpenPanelsAndDrops::openDropped(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) {
        if (!urls.isEmpty()) Dialog::showMessage(localized("Open.onlyFiles"));
        return;
    }
    // Subtitle files dropped on a film are added to it as tracks and shown.
    if (AppWindow* window = routes_.window())
        if (auto* movie = qobject_cast<MovieController*>(window->contentViewController())) {
            // A subtitle file the film does not accept stays in the list and is opened like any
            // other file.
            QStringList others;
            for (const QString& path : paths)
                if (!MovieController::isSubtitleFile(path) || !movie->addSubtitleFile(path))
                    others << path;
            paths = others;
            if (paths.isEmpty()) return;
        }
    QString why;
    if (!openFiles(paths, &why) && !why.isEmpty()) Dialog::showMessage(why);
}

QString OpenPanelsAndDrops::chooseFile() {
    if (routes_.quitRequested()) return {};
    const auto asked = std::chrono::steady_clock::now();
    QString chosen = FilePanels::chooseFile(routes_.window());
    // The time the user spends in the panel is taken out of the first picture's measurement.
    if (auto* statistics = PlaybackStatistics::shared())
        statistics->leaveOutOfFirstPicture(std::chrono::steady_clock::now() - asked);
    return chosen;
}

// True means the choice was passed to a route; the result of showPicture is not looked at.
bool OpenPanelsAndDrops::browseFromMovieWindow() {
    AppWindow* window = routes_.window();
    if (!window) return false;
    const QString path = chooseFile();
    if (path.isEmpty()) return false;
    switch (contentKindOf(path)) {
        case ContentKind::film:
        case ContentKind::music:
            if (qobject_cast<MovieController*>(window->contentViewController())) {
                routes_.showMovie(window, path);
                return true;
            }
            return false;
        case ContentKind::picture:
            routes_.showPicture(window, path);
            return true;
        case ContentKind::none:
            Dialog::showMessage(cannotOpenText(path));
            return false;
    }
    return false;
}

void OpenPanelsAndDrops::browseFromPictureWindow(PictureController* current) {
    AppWindow* window = routes_.window();
    if (!window) return;
    const QString path = chooseFile();
    if (path.isEmpty()) return;
    switch (contentKindOf(path)) {
        case ContentKind::film:
        case ContentKind::music:
            routes_.showMovie(window, path);
            break;
        case ContentKind::picture:
            // `current` is only tested for null; the picture goes through show, not showPicture.
            if (current) routes_.show(path);
            break;
        case ContentKind::none:
            Dialog::showMessage(cannotOpenText(path));
            break;
    }
}

}  // namespace zv

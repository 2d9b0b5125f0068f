/*
 * Passes what the player views ask for on to the application. Save, browse and list-stepping
 * requests go to AppDelegate::shared(), looked up at each call, so no state is kept here. Requests
 * about one view find its MovieController by climbing the widget tree, while isReplaying and
 * keepsWindow get no view and ask the application window's content instead. Failures are logged
 * and shown once the controller has let the report through.
 */
#include "app/AppPlayerHost.h"

#include "app/AppDelegate.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/FilePanels.h"
#include "app/MovieController.h"
#include "app/MovieSave.h"
#include "app/PlaybackFailure.h"
#include "app/PlaybackStatistics.h"
#include "app/Translations.h"
#include "platform/dispatch/Error.h"
#include "ui/PlayerView.h"
#include "ui/VideoPlayerView.h"

namespace zv {

// Starts at the view itself and climbs through its parents. The result is null for a view outside
// a movie controller, so callers must check it.
MovieController* AppPlayerHost::controllerOf(QWidget& view) {
    for (QWidget* w = &view; w; w = w->parentWidget())
        if (auto* controller = qobject_cast<MovieController*>(w)) return controller;
    return nullptr;
}

bool AppPlayerHost::isMovieFileSaving() const { return AppDelegate::shared().movieFileSaving(); }

void AppPlayerHost::saveMovie(VideoPlayerView&) { AppDelegate::shared().movieSave().start(); }

void AppPlayerHost::saveMoviePart(VideoPlayerView&, double startSeconds, double endSeconds) {
    AppDelegate::shared().movieSave().startPart(startSeconds, endSeconds);
}

std::optional<std::string> AppPlayerHost::chooseSaveUrl(VideoPlayerView& view,
                                                        const std::string& defaultName) {
    const QString path = FilePanels::chooseSaveUrl(
        view.window(), QString::fromStdString(defaultName), QStringLiteral("mp4"));
    // An empty path means nothing was chosen; the caller gets nullopt, never an empty string.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

bool AppPlayerHost::browse(VideoPlayerView&) {
    return AppDelegate::shared().browseFromMovieWindow();
}

void AppPlayerHost::toggleFullScreen(QWidget& window) {
    // Windows that are not an AppWindow fall back to the base class's way.
    if (auto* app = qobject_cast<AppWindow*>(&window))
        app->toggleFullScreen();
    else
        PlayerHost::toggleFullScreen(window);
}

bool AppPlayerHost::openNext() { return AppDelegate::shared().openNext(); }

bool AppPlayerHost::openPrevious() { return AppDelegate::shared().openPrevious(); }

void AppPlayerHost::toggleStatistics(QWidget& view) {
    MovieController* controller = controllerOf(view);
    // Does nothing unless there is both a shared statistics object and a controller around the
    // view.
    if (auto* statistics = PlaybackStatistics::shared(); statistics && controller)
        statistics->toggleFor(*controller);
}

void AppPlayerHost::restartAfterEnd(PlayerView& view) {
    if (MovieController* controller = controllerOf(view)) controller->restartAfterEnd();
}

bool AppPlayerHost::isReplaying() const {
    AppWindow* window = AppDelegate::shared().window();
    auto* controller =
        window ? qobject_cast<MovieController*>(window->contentViewController()) : nullptr;
    // False without a window, and when its content is not a movie controller.
    return controller && controller->replaying();
}

bool AppPlayerHost::keepsWindow() const {
    AppWindow* window = AppDelegate::shared().window();
    auto* controller =
        window ? qobject_cast<MovieController*>(window->contentViewController()) : nullptr;
    // A replay counts as keeping the window, whatever the controller's own keepsWindow() says.
    return controller && (controller->replaying() || controller->keepsWindow());
}

void AppPlayerHost::reportPlayerError(PlayerView& view, const ErrorPtr& error) {
    MovieController* controller = controllerOf(view);
    // The controller decides by the layer's failure count whether this report goes out; a refused
    // one is neither logged nor shown. Without a controller each error is reported, under the
    // delegate's movie file.
    if (controller && !controller->takeErrorReport(view.playerLayer().failureCount())) return;
    const QString path = controller ? controller->saveUrl() : AppDelegate::shared().movieFile();
    PlaybackFailure::log(path, error);
    Dialog::showMessage(PlaybackFailure::message(path, error));
}

void AppPlayerHost::reportTrackFailure(PlayerView& view, MediaType type, const ErrorPtr& error) {
    MovieController* controller = controllerOf(view);
    // Same gate as for player errors, but decided by media type.
    if (controller && !controller->takeTrackReport(type)) return;
    const QString path = controller ? controller->saveUrl() : AppDelegate::shared().movieFile();
    PlaybackFailure::log(path, error);
    Dialog::showMessage(PlaybackFailure::trackMessage(path, type, error));
}

std::string AppPlayerHost::localizedString(const std::string& key) {
    return localized(QString::fromStdString(key)).toStdString();
}

void AppPlayerHost::showMessage(const std::string& text) {
    Dialog::showMessage(QString::fromStdString(text));
}

}  // namespace zv

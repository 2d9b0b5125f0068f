#include "app/AppDelegate.h"

#include <QApplication>

#include "app/AppPlayerHost.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/FilePanels.h"
#include "app/MovieController.h"
#include "app/MovieSave.h"
#include "app/PictureController.h"
#include "app/TitlebarController.h"
#include "app/Translations.h"
#include "platform/gpu/MainScreen.h"

namespace zv {

namespace {

AppDelegate* sharedDelegate = nullptr;

// First window sizes; the controllers size the window for what they show right after.
constexpr int kMovieWindowWidth = 640;
constexpr int kMovieWindowHeight = 360;
constexpr int kPictureWindowWidth = 500;
constexpr int kPictureWindowHeight = 400;

// A new window's first place: centred across the screen, its bottom edge at the screen's middle.
AppWindow* makeWindow(int width, int height) {
    auto* window = new AppWindow;
    const auto [sw, sh] = platform::mainScreenSize();
    const int x = sw > 0 ? static_cast<int>(sw * 0.5) - width / 2 : -width / 2;
    const int y = sh > 0 ? static_cast<int>(sh * 0.5) - height : 0;
    window->setGeometry(x, y, width, height);
    return window;
}

void bringToFront(AppWindow* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

AppDelegate::AppDelegate() : movieSave_(std::make_unique<MovieSave>()) {
    if (!sharedDelegate) sharedDelegate = this;
    // The player views reach the application (save, browse, restart, errors, texts) through it.
    PlayerHost::setShared(std::make_shared<AppPlayerHost>());
}

AppDelegate::~AppDelegate() {
    if (sharedDelegate == this) sharedDelegate = nullptr;
    PlayerHost::setShared(nullptr);
}

AppDelegate& AppDelegate::shared() {
    Q_ASSERT(sharedDelegate);
    return *sharedDelegate;
}

void AppDelegate::setShared(AppDelegate* delegate) { sharedDelegate = delegate; }

bool AppDelegate::applicationDidFinishLaunching(const QString& file) {
    const QString chosen = file.isEmpty() ? chooseFile() : file;
    if (chosen.isEmpty()) return false;
    return openContent(chosen);
}

QString AppDelegate::chooseFile() { return FilePanels::chooseFile(window_); }

bool AppDelegate::openContent(const QString& path) {
    switch (contentKindOf(path)) {
        case ContentKind::film:
        case ContentKind::music:
            return openMovieWindow(path) != nullptr;
        case ContentKind::picture:
            return openPictureWindow(path) != nullptr;
        case ContentKind::none:
            return false;
    }
    return false;
}

AppWindow* AppDelegate::openMovieWindow(const QString& path) {
    return replaceWindow(kMovieWindowWidth, kMovieWindowHeight,
                         [&](AppWindow* window) { showMovieIn(window, path); });
}

AppWindow* AppDelegate::openPictureWindow(const QString& path) {
    return replaceWindow(kPictureWindowWidth, kPictureWindowHeight,
                         [&](AppWindow* window) { showPictureIn(window, path); });
}

AppWindow* AppDelegate::replaceWindow(int width, int height,
                                      const std::function<void(AppWindow*)>& fill) {
    // The window it replaces closes once the new one is up: closing the last visible window
    // first would quit the application.
    QPointer<AppWindow> previous = window_;
    AppWindow* window = makeWindow(width, height);
    window_ = window;
    fill(window);
    if (previous) previous->close();
    return window;
}

void AppDelegate::showMovieIn(AppWindow* window, const QString& path) {
    auto* controller = qobject_cast<MovieController*>(window->contentViewController());
    if (!controller) {
        while (window->titlebarAccessoryCount() > 0) window->removeTitlebarAccessory(0);
        controller = new MovieController;
        window->setContentViewController(controller);
    }
    bringToFront(window);
    controller->setUrl(path);
    controller->load();
}

void AppDelegate::showPictureIn(AppWindow* window, const QString& path) {
    auto* controller = new PictureController;
    window->setContentViewController(controller);
    while (window->titlebarAccessoryCount() > 0) window->removeTitlebarAccessory(0);
    bringToFront(window);
    window->addTitlebarAccessory(new TitlebarController(QStringLiteral("right")));
    controller->setUrl(path);
    controller->load();
}

void AppDelegate::browseFromMovieWindow() {
    AppWindow* window = window_;
    if (!window) return;
    const QString path = chooseFile();
    if (path.isEmpty()) return;
    switch (contentKindOf(path)) {
        case ContentKind::film:
        case ContentKind::music:
            if (auto* controller =
                    qobject_cast<MovieController*>(window->contentViewController())) {
                controller->setUrl(path);
                controller->load();
                controller->setReplaying(false);
            }
            break;
        case ContentKind::picture:
            showPictureIn(window, path);
            break;
        case ContentKind::none:
            break;
    }
}

void AppDelegate::browseFromPictureWindow(PictureController* current) {
    AppWindow* window = window_;
    if (!window) return;
    const QString path = chooseFile();
    if (path.isEmpty()) return;
    switch (contentKindOf(path)) {
        case ContentKind::film:
        case ContentKind::music:
            showMovieIn(window, path);
            break;
        case ContentKind::picture:
            if (current) {
                const QString shown = current->url();
                current->setUrl(path);
                // A picture that does not open leaves the one shown, and its file name.
                if (!current->load()) current->setUrl(shown);
            }
            break;
        case ContentKind::none:
            break;
    }
}

bool AppDelegate::windowShouldClose(AppWindow* window) {
    if (window != window_ || !movieSave_->isCopying()) return true;
    const int choice = Dialog::choose(localized("Save.closeWhileSaving"),
                                      {localized("Save.wait"), localized("Save.cancel")});
    if (choice == 0) return false;
    movieSave_->cancelAndWait();
    return true;
}

}  // namespace zv

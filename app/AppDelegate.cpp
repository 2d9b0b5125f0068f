#include "app/AppDelegate.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

#include "app/AppPlayerHost.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/FileStepping.h"
#include "app/MovieController.h"
#include "app/MovieSave.h"
#include "app/OpenPanelsAndDrops.h"
#include "app/PictureCommands.h"
#include "app/PictureController.h"
#include "app/PlaybackStatistics.h"
#include "app/TitlebarController.h"
#include "app/Translations.h"
#include "app/ViewerSettings.h"
#include "platform/desktop/MprisService.h"
#include "platform/gpu/MainScreen.h"
#include "player/OrvPlayerLayer.h"
#include "ui/MacVideoPlayerView.h"
#include "ui/MovieCommands.h"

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

// Brings the window forward for a start that handed its files over, unminimised. Here X11 and
// Wayland differ: on X11 activateWindow asks the window manager with _NET_ACTIVE_WINDOW; on
// Wayland the compositor lets a window forward only with the desktop's token for it
// (xdg-activation), which the start had from its launcher; Qt's Wayland platform reads it from
// XDG_ACTIVATION_TOKEN as the window asks to be activated.
void bringForward(AppWindow* window, const QString& activationToken) {
    const bool token =
        !activationToken.isEmpty() && QGuiApplication::platformName().startsWith("wayland");
    if (token) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    bringToFront(window);
    // Used once; nothing started later is to carry it.
    if (token) qunsetenv("XDG_ACTIVATION_TOKEN");
}

// While a panel or an alert is up, what was handed over waits: opening under it would change the
// window the question is about. Looked at again this often.
constexpr int kHandoverRetryMs = 250;

}  // namespace

AppDelegate::AppDelegate()
    : movieSave_(std::make_unique<MovieSave>()),
      inputConf_(InputConf::read(InputConf::userPath())),
      stepping_(std::make_unique<FileStepping>(
          [this](const QString& path, bool inPlace) {
              return showInWindow(path, inPlace ? Placement::inPlace : Placement::fresh);
          },
          [this]() -> PictureController* {
              return window_ ? qobject_cast<PictureController*>(window_->contentViewController())
                             : nullptr;
          })),
      opening_(std::make_unique<OpenPanelsAndDrops>(
          OpenPanelsAndDrops::Routes{
              [this] { return window(); },
              [this](const QString& path) { return showInWindow(path); },
              [this](AppWindow* window, const QString& path) { showMovieIn(window, path); },
              [this](AppWindow* window, const QString& path) {
                  return showPictureIn(window, path);
              },
              [this] { return quitRequested_; }},
          stepping_->list())) {
    if (!sharedDelegate) sharedDelegate = this;
    Dialog::resetDismissed();
    // The player views reach the application (save, browse, restart, errors, texts) through it.
    PlayerHost::setShared(std::make_shared<AppPlayerHost>());
    QPointer<AppDelegate> self(this);
    Dialog::setQuitAction([self] {
        if (self) self->requestQuit();
    });
    if (auto* mpris = platform::MprisService::shared()) {
        mpris->setVolumeControl({[self]() -> std::optional<double> {
                                     return self ? self->playerVolume() : std::nullopt;
                                 },
                                 [self](double volume) {
                                     if (self) self->setPlayerVolume(volume);
                                 }});
        mpris->setOpener([self](const QString& path) {
            if (self) self->openDropped({QUrl::fromLocalFile(path)});
        });
        mpris->setPositionSource([self]() -> std::optional<double> {
            return self ? self->playerPosition() : std::nullopt;
        });
    }
}

AppDelegate::~AppDelegate() {
    if (auto* mpris = platform::MprisService::shared()) {
        mpris->setVolumeControl({});
        mpris->setOpener({});
        mpris->setPositionSource({});
        mpris->commandsChanged();
    }
    if (sharedDelegate == this) sharedDelegate = nullptr;
    Dialog::setQuitAction({});
    PlayerHost::setShared(nullptr);
}

void AppDelegate::requestQuit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    // The alerts first: their loops end as this returns, and closing the windows below may want
    // to ask (a save running), which now returns at once as a close without a choice.
    Dialog::dismissAll();
    QApplication::closeAllWindows();
    // Ends every event loop running now (a panel's too); start-up asks nothing more.
    QCoreApplication::exit(0);
}

void AppDelegate::applicationWillTerminate() {
    // The window may be gone without its content having been deleted yet.
    if (window_)
        if (auto* movie = qobject_cast<MovieController*>(window_->contentViewController()))
            movie->leaveCurrent();
    ViewerSettings::shared().save();
}

bool AppDelegate::applicationDidFinishLaunching(const QStringList& files) {
    if (files.isEmpty()) return applicationDidFinishLaunching(QString());
    QString why;
    if (openFiles(files, &why)) return true;
    if (!why.isEmpty()) Dialog::showMessage(why);
    if (quitRequested_) return false;
    // Nothing given opened: the panel asks, as when nothing was given.
    return applicationDidFinishLaunching(QString());
}

bool AppDelegate::applicationDidFinishLaunching(const QList<QUrl>& given) {
    QStringList files;
    bool others = false;
    for (const QUrl& url : given) {
        if (url.isLocalFile())
            files << url.toLocalFile();
        else
            others = true;
    }
    if (others) Dialog::showMessage(localized("Open.onlyFiles"));
    if (quitRequested_) return false;
    return applicationDidFinishLaunching(files);
}

QUrl AppDelegate::urlOfArgument(const QString& argument) {
    if (QFileInfo::exists(argument))
        return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (withScheme.match(argument).hasMatch() || argument.startsWith(QLatin1String("file:"))) {
        const QUrl url(argument);
        // A file URL with a relative path ("file:film.mp4") is read against this working folder.
        if (url.isLocalFile())
            return QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absoluteFilePath());
        if (url.isValid()) return url;
    }
    return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
}

QString AppDelegate::subtitledFilmOf(const QList<QUrl>& given) {
    if (given.isEmpty() || !given.first().isLocalFile()) return {};
    const QFileInfo first(given.first().toLocalFile());
    return first.isFile() ? first.absoluteFilePath() : QString();
}

bool AppDelegate::takeHandovers(platform::OpenHandover& handover) {
    QPointer<AppDelegate> self(this);
    handover.setHandler([self](const platform::OpenHandover::Request& request) {
        return self && self->receiveHandover(request);
    });
    // The last window gone, the viewer quits: later starts open their own.
    connect(qApp, &QGuiApplication::lastWindowClosed, &handover,
            &platform::OpenHandover::stopTaking);
    connect(qApp, &QCoreApplication::aboutToQuit, &handover, &platform::OpenHandover::stopTaking);
    // Those that came while this start was busy open now.
    openHandoversWhenFree();
    return window_ != nullptr;
}

bool AppDelegate::receiveHandover(const platform::OpenHandover::Request& request) {
    if (quitRequested_) return false;
    handovers_.push_back(request);
    // Opened from the event loop: the start waits for this answer only.
    if (!handoverRetry_) {
        handoverRetry_ = true;
        QPointer<AppDelegate> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->handoverRetry_ = false;
            self->openHandoversWhenFree();
        });
    }
    return true;
}

void AppDelegate::openHandoversWhenFree() {
    if (handovers_.empty() || quitRequested_) return;
    if (QApplication::activeModalWidget()) {
        if (window_) bringForward(window_, handovers_.back().activationToken);
        if (handoverRetry_) return;
        handoverRetry_ = true;
        QPointer<AppDelegate> self(this);
        QTimer::singleShot(kHandoverRetryMs, this, [self] {
            if (!self) return;
            self->handoverRetry_ = false;
            self->openHandoversWhenFree();
        });
        return;
    }
    std::vector<platform::OpenHandover::Request> requests;
    requests.swap(handovers_);
    for (const auto& request : requests) {
        if (quitRequested_) return;
        openHandover(request);
    }
}

void AppDelegate::openHandover(const platform::OpenHandover::Request& request) {
    QList<QUrl> urls;
    QList<QUrl> files;
    for (const QString& text : request.urls) {
        const QUrl url(text);
        urls << url;
        if (url.isLocalFile()) files << url;
    }
    MovieController::addCommandLineSubtitleFiles(request.subtitleFiles, subtitledFilmOf(urls));
    if (files.isEmpty() && !request.subtitleFiles.isEmpty() && window_)
        // Subtitle files alone: for the film shown, as if dropped on it.
        if (auto* movie = qobject_cast<MovieController*>(window_->contentViewController()))
            for (const QString& path : request.subtitleFiles) movie->addSubtitleFile(path);
    // Forward first: what cannot be opened is told over it.
    QPointer<AppWindow> before = window_;
    if (window_) bringForward(window_, request.activationToken);
    // The files open as files dropped on the window do; what cannot be opened is told there.
    if (!files.isEmpty()) openDropped(files);
    if (window_ && window_ != before) bringForward(window_, request.activationToken);
    if (files.size() < urls.size() && !quitRequested_)
        Dialog::showMessage(localized("Open.onlyFiles"));
}

bool AppDelegate::openFiles(const QStringList& paths, QString* why) {
    return opening_->openFiles(paths, why);
}

void AppDelegate::openDropped(const QList<QUrl>& urls) { opening_->openDropped(urls); }

bool AppDelegate::openNext() { return stepping_->openNext(); }

bool AppDelegate::openFirst() { return stepping_->openFirst(); }

bool AppDelegate::openInList(const QString& path) { return showInWindow(path, Placement::inPlace); }

bool AppDelegate::openPrevious() { return stepping_->openPrevious(); }

FileList& AppDelegate::fileList() { return stepping_->list(); }

PictureReadAhead& AppDelegate::pictureReadAhead() { return stepping_->readAhead(); }

QString AppDelegate::chooseFile() { return opening_->chooseFile(); }

bool AppDelegate::browseFromMovieWindow() { return opening_->browseFromMovieWindow(); }

void AppDelegate::browseFromPictureWindow(PictureController* current) {
    opening_->browseFromPictureWindow(current);
}

MovieController* AppDelegate::movieShown() const {
    auto* movie =
        window_ ? qobject_cast<MovieController*>(window_->contentViewController()) : nullptr;
    return movie && movie->playerView() ? movie : nullptr;
}

std::optional<double> AppDelegate::playerVolume() const {
    MovieController* movie = movieShown();
    if (!movie) return std::nullopt;
    const OrvPlayerLayer& layer = movie->playerView()->playerLayer();
    if (!layer.player()) return std::nullopt;
    return layer.isMuted() ? 0.0 : double(layer.playbackVolume());
}

std::optional<double> AppDelegate::playerPosition() const {
    MovieController* movie = movieShown();
    if (!movie) return std::nullopt;
    return movie->playerView()->playerLayer().playbackPosition();
}

void AppDelegate::setPlayerVolume(double volume) {
    // The command the keys and the wheel run: the mute comes off, the window shows the new
    // level in its badge.
    if (MovieController* movie = movieShown())
        movie->playerView()->commands().run(QStringLiteral("set volume %1").arg(volume, 0, 'g', 9));
}

void AppDelegate::reportInputConf() {
    if (inputConfReported_) return;
    inputConfReported_ = true;
    // A line is left out when its form does not parse, or when no window kind it is meant for
    // has its command (with such arguments).
    std::vector<InputConfError> bad = inputConf_.errors;
    auto movie = CommandTable::specsOf(movieCommands());
    for (auto& spec : CommandTable::specsOf(movieControllerCommands())) movie.push_back(spec);
    const auto picture = CommandTable::specsOf(pictureCommands());
    for (const InputBinding& binding : inputConf_.bindings) {
        const bool forMovie = binding.section.isEmpty() || binding.section == kMovieSection;
        const bool forPicture = binding.section.isEmpty() || binding.section == kPictureSection;
        const bool understood =
            (forMovie && CommandTable::check(movie, binding.command).isEmpty()) ||
            (forPicture && CommandTable::check(picture, binding.command).isEmpty());
        if (!understood) bad.push_back({binding.line, binding.text});
    }
    if (bad.empty()) return;
    std::sort(bad.begin(), bad.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    QStringList lines;
    for (const InputConfError& error : bad)
        lines << localized("Keys.badLine").arg(error.line).arg(error.text);
    Dialog::showNote(localized("Keys.fileErrors").arg(InputConf::userPath(), lines.join('\n')),
                     window_);
}

AppDelegate& AppDelegate::shared() {
    Q_ASSERT(sharedDelegate);
    return *sharedDelegate;
}

void AppDelegate::setShared(AppDelegate* delegate) { sharedDelegate = delegate; }

bool AppDelegate::applicationDidFinishLaunching(const QString& file) {
    QString chosen = file.isEmpty() ? chooseFile() : file;
    // What opens nothing is told and leaves no window (a picture that cannot be shown has told
    // why itself): the panel asks again, until something opens or it is cancelled.
    while (!chosen.isEmpty() && !quitRequested_) {
        const bool there = QFileInfo::exists(chosen);
        if (there && openContent(chosen)) return !quitRequested_;
        if (!there || contentKindOf(chosen) != ContentKind::picture)
            Dialog::showMessage(OpenPanelsAndDrops::cannotOpenText(chosen));
        chosen = chooseFile();
    }
    return false;
}

bool AppDelegate::showInWindow(const QString& path, Placement placement) {
    AppWindow* window = window_;
    if (!window) return openContent(path);
    switch (contentKindOf(path)) {
        case ContentKind::film:
        case ContentKind::music:
            showMovieIn(window, path, placement);
            return true;
        case ContentKind::picture:
            if (auto* current = qobject_cast<PictureController*>(window->contentViewController())) {
                stepping_->list().standOn(path);
                // Decoded ahead when it was beside the picture shown. A picture that does not
                // open leaves the one shown, and its file name.
                auto ahead = stepping_->readAhead().take(path);
                const bool shown = current->showLoaded(
                    path, ahead ? std::move(*ahead) : loadPictureFile(path, current->decodeSize()));
                stepping_->readAheadAround();
                return shown;
            }
            if (placement == Placement::inPlace) {
                // From a film of the list: decoded before the film gives way, so a picture that
                // does not open leaves the film playing (the list stands on the picture, and the
                // next step goes past it).
                stepping_->list().standOn(path);
                LoadedPicture loaded =
                    loadPictureFile(path, PictureController::decodeSizeOn(*window));
                if (!loaded.picture) {
                    Dialog::showMessage(localized("Picture.openFail")
                                            .arg(QFileInfo(path).fileName(), loaded.error));
                    return false;
                }
                return showPictureIn(window, path, std::move(loaded));
            }
            showPictureIn(window, path);
            return true;
        case ContentKind::none:
            break;
    }
    return false;
}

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
    QPointer<AppWindow> previous = window_;
    bool shown = false;
    AppWindow* window = replaceWindow(kPictureWindowWidth, kPictureWindowHeight,
                                      [&](AppWindow* w) { shown = showPictureIn(w, path); });
    if (shown || !previous.isNull()) return window;
    // A first picture that cannot be shown leaves no empty window behind (hidden, not closed:
    // closing the last window would end the application).
    window_ = nullptr;
    window->hide();
    window->deleteLater();
    return nullptr;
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
    reportInputConf();
    return window;
}

void AppDelegate::showMovieIn(AppWindow* window, const QString& path, Placement placement) {
    auto* controller = qobject_cast<MovieController*>(window->contentViewController());
    // A film stepped to from a picture takes the picture window's place and size.
    const bool takeWindow = !controller && placement == Placement::inPlace;
    if (!controller) {
        if (auto* picture = qobject_cast<PictureController*>(window->contentViewController()))
            picture->leaveCurrent();
        while (window->titlebarAccessoryCount() > 0) window->removeTitlebarAccessory(0);
        controller = new MovieController;
        controller->playerView()->commands().bind(inputConf_);
        // Before it is shown: it sizes the window as it appears.
        controller->setKeepsWindow(takeWindow);
        window->setContentViewController(controller);
    }
    bringToFront(window);
    stepping_->list().standOn(path);
    controller->setUrl(path);
    controller->setKeepsWindow(takeWindow);
    // A file opened anew is no restart: it resumes where it was left.
    controller->setReplaying(false);
    controller->load();
}

bool AppDelegate::showPictureIn(AppWindow* window, const QString& path,
                                std::optional<LoadedPicture> loaded) {
    auto* controller = new PictureController;
    controller->commands().bind(inputConf_);
    // Decoded already: a picture stepped to from a film, which takes the film's window as it is.
    if (loaded) controller->takeWindowAsItIs();
    window->setContentViewController(controller);
    stepping_->list().standOn(path);
    while (window->titlebarAccessoryCount() > 0) window->removeTitlebarAccessory(0);
    bringToFront(window);
    window->addTitlebarAccessory(new TitlebarController(QStringLiteral("right")));
    controller->setUrl(path);
    const bool shown =
        loaded ? controller->showLoaded(path, std::move(*loaded)) : controller->load();
    stepping_->readAheadAround();
    return shown;
}

bool AppDelegate::windowShouldClose(AppWindow* window) {
    if (window == window_ && movieSave_->isCopying()) {
        const int choice = Dialog::choose(localized("Save.closeWhileSaving"),
                                          {localized("Save.wait"), localized("Save.cancel")});
        if (choice == 0) return false;
        movieSave_->cancelAndWait();
    }
    // The picture shown is left: a turn given to it is kept or let go.
    if (auto* picture = qobject_cast<PictureController*>(window->contentViewController()))
        picture->leaveCurrent();
    return true;
}

}  // namespace zv

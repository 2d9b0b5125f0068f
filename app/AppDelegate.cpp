#include "app/AppDelegate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "app/AppPlayerHost.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/FilePanels.h"
#include "app/MovieController.h"
#include "app/MovieSave.h"
#include "app/PictureCommands.h"
#include "app/PictureController.h"
#include "app/PlaybackStatistics.h"
#include "app/TitlebarController.h"
#include "app/Translations.h"
#include "app/ViewerSettings.h"
#include "platform/desktop/MprisService.h"
#include "platform/desktop/RemoteCommandCenter.h"
#include "platform/gpu/MainScreen.h"
#include "player/OrvPlayerLayer.h"
#include "ui/MacVideoPlayerView.h"
#include "ui/MovieCommands.h"

namespace zv {

namespace {

// Not an owner. The first delegate constructed sets it, setShared can replace it, and the
// destructor clears it only while it still points to that delegate.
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
    // On a 1920 x 1080 screen a 640 x 360 window gets x = 960 - 320 = 640 and y = 540 - 360 = 180,
    // so its bottom edge is at 540. Without a known screen size the window goes to x = -320, y =
    // 0.
    const int x = sw > 0 ? static_cast<int>(sw * 0.5) - width / 2 : -width / 2;
    const int y = sh > 0 ? static_cast<int>(sh * 0.5) - height : 0;
    window->setGeometry(x, y, width, height);
    return window;
}

// Showing a window that is already visible does not lift it above the others, hence the raise and
// the activation as well.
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

// The first file of a kind we show in `folder`, in natural order.
std::optional<QString> firstFileIn(const QString& folder) {
    // Left unsorted here because naturalLess decides the order: 2.jpg comes before 10.jpg, where a
    // plain name sort puts it after. Subfolders are not searched.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::NoSort);
    std::sort(names.begin(), names.end(), naturalLess);
    for (const QString& name : names) {
        const QString path = QDir(folder).absoluteFilePath(name);
        // Judged by the name alone, so going through a large folder opens none of its files.
        if (contentKindByName(path) != ContentKind::none) return path;
    }
    return std::nullopt;
}

// What the message says of a file that opened nothing: that it is not there, or not of a kind we
// read.
QString cannotOpenText(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return localized("Open.notThere").arg(info.fileName());
    return localized("Open.cannotOpen").arg(info.fileName());
}

using platform::RemoteCommand;
using platform::RemoteCommandCenter;
using platform::RemoteCommandHandlerStatus;

}  // namespace

AppDelegate::AppDelegate()
    : movieSave_(std::make_unique<MovieSave>()),
      inputConf_(InputConf::read(InputConf::userPath())),
      readAhead_(std::make_unique<PictureReadAhead>()) {
    if (!sharedDelegate) sharedDelegate = this;
    Dialog::resetDismissed();
    // The player views reach the application (save, browse, restart, errors, texts) through it.
    PlayerHost::setShared(std::make_shared<AppPlayerHost>());
    connect(&fileList_, &FileList::changed, this, &AppDelegate::fileListChanged);
    // The desktop's next and previous step through the list, offered only while there is a
    // file to step to.
    auto& commands = RemoteCommandCenter::shared();
    QPointer<AppDelegate> self(this);
    for (RemoteCommand command : {RemoteCommand::nextTrack, RemoteCommand::previousTrack}) {
        const auto token = commands.addTarget(command, [self, command](const auto&) {
            if (!self) return RemoteCommandHandlerStatus::noSuchContent;
            const bool stepped =
                command == RemoteCommand::nextTrack ? self->openNext() : self->openPrevious();
            return stepped ? RemoteCommandHandlerStatus::success
                           : RemoteCommandHandlerStatus::noSuchContent;
        });
        remoteTargets_.emplace_back(int(command), token);
    }
    fileListChanged();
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
    auto& commands = RemoteCommandCenter::shared();
    for (auto& [command, token] : remoteTargets_)
        commands.removeTarget(RemoteCommand(command), token);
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
    // Comes after leaveCurrent, so anything the film changes in the settings as it is left is
    // still written.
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
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            if (auto first = firstFileIn(info.absoluteFilePath())) files << *first;
            continue;
        }
        files << info.absoluteFilePath();
    }
    QStringList refused;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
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
            QStringList list;
            for (const QString& other : files)
                if (other == path || FileList::stepsTogether(kind, contentKindByName(other)))
                    list << other;
            fileList_.setFiles(list, path);
        }
        if (showInWindow(path)) return true;
        // A picture that did not open has told why already.
        if (contentKindOf(path) != ContentKind::picture) refused << path;
    }
    if (why && !refused.isEmpty())
        *why = cannotOpenText(refused.front());
    else if (why && paths.size() > 0 && files.isEmpty())
        *why = localized("Open.nothingToOpen");
    return false;
}

// Addresses that are not local files are passed over silently when at least one local file came
// with them; the message appears only when there is none.
void AppDelegate::openDropped(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) {
        if (!urls.isEmpty()) Dialog::showMessage(localized("Open.onlyFiles"));
        return;
    }
    // Subtitle files dropped on a film are added to it as tracks and shown.
    if (window_)
        if (auto* movie = qobject_cast<MovieController*>(window_->contentViewController())) {
            // Collects what the film did not take: files that are not subtitles, and subtitles
            // that could not be added. These go on to openFiles like any other drop.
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

bool AppDelegate::openNext() {
    const auto path = fileList_.next();
    return path && showInWindow(*path, Placement::inPlace);
}

bool AppDelegate::openFirst() {
    const auto path = fileList_.first();
    return path && showInWindow(*path);
}

bool AppDelegate::openInList(const QString& path) { return showInWindow(path, Placement::inPlace); }

bool AppDelegate::openPrevious() {
    const auto path = fileList_.previous();
    return path && showInWindow(*path, Placement::inPlace);
}

// Runs at each change of the list and once from the constructor. The commands are set before
// commandsChanged, so the desktop is told when the new states are already in place.
void AppDelegate::fileListChanged() {
    auto& commands = RemoteCommandCenter::shared();
    commands.setEnabled(RemoteCommand::nextTrack, fileList_.hasNext());
    commands.setEnabled(RemoteCommand::previousTrack, fileList_.hasPrevious());
    if (auto* mpris = platform::MprisService::shared()) mpris->commandsChanged();
    readAheadAround();
}

void AppDelegate::readAheadAround() {
    auto* shown =
        window_ ? qobject_cast<PictureController*>(window_->contentViewController()) : nullptr;
    if (!shown) {
        readAhead_->prepare({}, {});
        return;
    }
    // Mid-step (the list has moved on, the window not yet) the picture stepped to is about to be
    // taken: what stays wanted is decided once it is shown.
    if (shown->url() != fileList_.current()) return;
    // Only pictures are decoded ahead; a clip beside one opens in the movie window.
    auto pictureBeside = [this](int direction) {
        const QString path = fileList_.neighbour(direction).value_or(QString());
        return contentKindByName(path) == ContentKind::picture ? path : QString();
    };
    readAhead_->prepare({pictureBeside(1), pictureBeside(-1)}, shown->decodeSize());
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

// Needs a delegate to have been constructed or set before.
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
            Dialog::showMessage(cannotOpenText(chosen));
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
                fileList_.standOn(path);
                // Decoded ahead when it was beside the picture shown. A picture that does not
                // open leaves the one shown, and its file name.
                auto ahead = readAhead_->take(path);
                const bool shown = current->showLoaded(
                    path, ahead ? std::move(*ahead) : loadPictureFile(path, current->decodeSize()));
                readAheadAround();
                return shown;
            }
            if (placement == Placement::inPlace) {
                // From a film of the list: decoded before the film gives way, so a picture that
                // does not open leaves the film playing (the list stands on the picture, and the
                // next step goes past it).
                fileList_.standOn(path);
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

QString AppDelegate::chooseFile() {
    if (quitRequested_) return {};
    const auto asked = std::chrono::steady_clock::now();
    QString chosen = FilePanels::chooseFile(window_);
    if (auto* statistics = PlaybackStatistics::shared())
        statistics->leaveOutOfFirstPicture(std::chrono::steady_clock::now() - asked);
    return chosen;
}

// Makes a new window for the file, unlike showInWindow, which comes here only when there is none.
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

// Returns null only when the very first picture fails; window_ is then null again, so the next
// attempt starts as if no window had been made.
AppWindow* AppDelegate::openPictureWindow(const QString& path) {
    // Read before replaceWindow changes window_, to tell a first window from a replacement.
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
    fileList_.standOn(path);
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
    fileList_.standOn(path);
    while (window->titlebarAccessoryCount() > 0) window->removeTitlebarAccessory(0);
    bringToFront(window);
    window->addTitlebarAccessory(new TitlebarController(QStringLiteral("right")));
    controller->setUrl(path);
    const bool shown =
        loaded ? controller->showLoaded(path, std::move(*loaded)) : controller->load();
    readAheadAround();
    return shown;
}

bool AppDelegate::browseFromMovieWindow() {
    AppWindow* window = window_;
    if (!window) return false;
    const QString path = chooseFile();
    if (path.isEmpty()) return false;
    switch (contentKindOf(path)) {
        case ContentKind::film:
        case ContentKind::music:
            if (qobject_cast<MovieController*>(window->contentViewController())) {
                showMovieIn(window, path);
                return true;
            }
            return false;
        case ContentKind::picture:
            showPictureIn(window, path);
            return true;
        case ContentKind::none:
            Dialog::showMessage(cannotOpenText(path));
            return false;
    }
    return false;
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
            if (current) showInWindow(path);
            break;
        case ContentKind::none:
            Dialog::showMessage(cannotOpenText(path));
            break;
    }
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

#include "app/AppDelegate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "app/AppPlayerHost.h"
#include "app/AppWindow.h"
#include "app/Dialog.h"
#include "app/FilePanels.h"
#include "app/MovieController.h"
#include "app/MovieSave.h"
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

// The first file of a kind we show in `folder`, in natural order.
std::optional<QString> firstFileIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::NoSort);
    std::sort(names.begin(), names.end(), naturalLess);
    for (const QString& name : names) {
        const QString path = QDir(folder).absoluteFilePath(name);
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
    : movieSave_(std::make_unique<MovieSave>()), readAhead_(std::make_unique<PictureReadAhead>()) {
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
        const FileList::Group group = FileList::groupOf(contentKindOf(path));
        if (group == FileList::Group::none) {
            refused << path;
            continue;
        }
        // Given together: the files for the same window, from the one opened on, form the list.
        if (files.size() > 1) {
            QStringList list;
            for (const QString& other : files)
                if (other == path || FileList::groupOf(contentKindByName(other)) == group)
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
    return path && showInWindow(*path);
}

bool AppDelegate::openFirst() {
    const auto path = fileList_.first();
    return path && showInWindow(*path);
}

bool AppDelegate::openPrevious() {
    const auto path = fileList_.previous();
    return path && showInWindow(*path);
}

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
    readAhead_->prepare(
        {fileList_.neighbour(1).value_or(QString()), fileList_.neighbour(-1).value_or(QString())},
        shown->decodeSize());
}

std::optional<double> AppDelegate::playerVolume() const {
    auto* movie =
        window_ ? qobject_cast<MovieController*>(window_->contentViewController()) : nullptr;
    if (!movie || !movie->playerView()) return std::nullopt;
    const auto& player = movie->playerView()->playerLayer().player();
    if (!player) return std::nullopt;
    return player->isMuted() ? 0.0 : double(player->playbackVolume());
}

std::optional<double> AppDelegate::playerPosition() const {
    auto* movie =
        window_ ? qobject_cast<MovieController*>(window_->contentViewController()) : nullptr;
    if (!movie || !movie->playerView()) return std::nullopt;
    const auto& player = movie->playerView()->playerLayer().player();
    if (!player || !player->isPreparedToPlay()) return std::nullopt;
    return player->currentPlaybackTime();
}

void AppDelegate::setPlayerVolume(double volume) {
    auto* movie =
        window_ ? qobject_cast<MovieController*>(window_->contentViewController()) : nullptr;
    if (!movie || !movie->playerView()) return;
    OrvPlayerLayer& layer = movie->playerView()->playerLayer();
    if (const auto& player = layer.player()) {
        if (volume > 0 && player->isMuted()) player->setMuted(false);
        // Through the layer, so the window shows the new level in its badge.
        layer.setPlaybackVolume(float(volume));
    }
}

void AppDelegate::addWindowKeys(AppWindow* window) {
    auto add = [window](QKeySequence keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, std::move(action));
    };
    QPointer<AppDelegate> self(this);
    QPointer<AppWindow> target(window);
    add(QKeySequence::Open, [self, target] {
        if (!self || !target || target != self->window_) return;
        if (auto* picture = qobject_cast<PictureController*>(target->contentViewController()))
            self->browseFromPictureWindow(picture);
        else
            self->browseFromMovieWindow();
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_W), [target] {
        if (target) target->close();
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QApplication::closeAllWindows(); });
}

void AppDelegate::addStepKeys(QWidget* controller, std::initializer_list<QKeySequence> next,
                              std::initializer_list<QKeySequence> previous) {
    QPointer<AppDelegate> self(this);
    auto add = [&](QKeySequence keys, bool forward) {
        auto* shortcut = new QShortcut(keys, controller);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, controller, [self, forward] {
            if (self) forward ? self->openNext() : self->openPrevious();
        });
    };
    for (const QKeySequence& keys : next) add(keys, true);
    for (const QKeySequence& keys : previous) add(keys, false);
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
            Dialog::showMessage(cannotOpenText(chosen));
        chosen = chooseFile();
    }
    return false;
}

bool AppDelegate::showInWindow(const QString& path) {
    AppWindow* window = window_;
    if (!window) return openContent(path);
    switch (contentKindOf(path)) {
        case ContentKind::film:
        case ContentKind::music:
            showMovieIn(window, path);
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
    addWindowKeys(window);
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
        addStepKeys(controller,
                    {QKeySequence(Qt::Key_N), QKeySequence(Qt::Key_PageDown),
                     QKeySequence(Qt::Key_MediaNext)},
                    {QKeySequence(Qt::Key_P), QKeySequence(Qt::Key_PageUp),
                     QKeySequence(Qt::Key_MediaPrevious)});
    }
    bringToFront(window);
    fileList_.standOn(path);
    controller->setUrl(path);
    // A file opened anew is no restart: it resumes where it was left.
    controller->setReplaying(false);
    controller->load();
}

bool AppDelegate::showPictureIn(AppWindow* window, const QString& path) {
    auto* controller = new PictureController;
    window->setContentViewController(controller);
    // The wheel zooms; the arrows and page keys step through the pictures.
    addStepKeys(controller, {QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_PageDown)},
                {QKeySequence(Qt::Key_Left), QKeySequence(Qt::Key_PageUp)});
    fileList_.standOn(path);
    while (window->titlebarAccessoryCount() > 0) window->removeTitlebarAccessory(0);
    bringToFront(window);
    window->addTitlebarAccessory(new TitlebarController(QStringLiteral("right")));
    controller->setUrl(path);
    const bool shown = controller->load();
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
    if (window != window_ || !movieSave_->isCopying()) return true;
    const int choice = Dialog::choose(localized("Save.closeWhileSaving"),
                                      {localized("Save.wait"), localized("Save.cancel")});
    if (choice == 0) return false;
    movieSave_->cancelAndWait();
    return true;
}

}  // namespace zv

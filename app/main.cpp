// zorvan-viewer [--player=engine|system] [--sub-file PATH] [--new-window] [--stats-json PATH]
//               [--length SECONDS] [--geometry WxH] [FILE|URL...]
// Opens the files (films, music or pictures; paths or file:// URLs) in its window; without any
// the open panel asks for one. Closing the window, or cancelling the first panel, quits. The
// statistics flags are read by PlaybackStatistics.
//
// One window: while a viewer runs in the session, a start hands its files (and their --sub-file)
// over to it and leaves with status 0 (OpenHandover). --new-window, an explicit --player and the
// statistics flags keep the start to a window of its own: what they ask for belongs to this
// process.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>
#include <QSurfaceFormat>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/AppDelegate.h"
#include "app/MovieController.h"
#include "app/PlaybackStatistics.h"
#include "app/PlayerChoice.h"
#include "app/Translations.h"
#include "platform/desktop/DesktopBus.h"
#include "platform/desktop/OpenHandover.h"
#include "platform/desktop/QtMainQueueBridge.h"
#include "platform/dispatch/MainQueue.h"

namespace {

// Everything the command line can say; new flags are added here and read in main().
struct Arguments {
    QStringList files;
    QString player = QStringLiteral("engine");  // --player=engine|system
    QStringList subtitleFiles;                  // --sub-file PATH, repeatable
    bool playerGiven = false;                   // --player was on the command line
    bool newWindow = false;                     // --new-window
};

// SIGTERM and SIGINT (the desktop session ending, kill, Ctrl+C in a terminal) end the viewer the
// way closing its window does, so what it remembers is written. The handler only writes a byte
// into a socket pair; the main loop reads it and quits.
int quitSignalSockets[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitSignalSockets[0], &byte, 1);
}

// The notifier that fires once a quit signal has come; main connects it to the delegate's quit,
// which ends whatever is up at that moment (an alert or panel of start-up too).
QSocketNotifier* quitOnSignals(QApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitSignalSockets) != 0) return nullptr;
    auto* notifier = new QSocketNotifier(quitSignalSockets[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(quitSignalSockets[1], &byte, 1);
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return notifier;
}

Arguments parseArguments(const QApplication& app) {
    // In the user's language, like every other text (Qt's own table gives "Usage:",
    // "Options:" and the help option's line).
    QCommandLineParser parser;
    parser.setApplicationDescription(zv::localized("Help.description"));
    parser.addHelpOption();
    const QCommandLineOption player(QStringLiteral("player"), zv::localized("Help.player"),
                                    QStringLiteral("engine|system"), QStringLiteral("engine"));
    parser.addOption(player);
    const QCommandLineOption subFile(QStringLiteral("sub-file"), zv::localized("Help.subFile"),
                                     zv::localized("Help.pathValue"));
    parser.addOption(subFile);
    const QCommandLineOption newWindow(QStringLiteral("new-window"),
                                       zv::localized("Help.newWindow"));
    parser.addOption(newWindow);
    parser.addPositionalArgument(zv::localized("Help.filesName"), zv::localized("Help.files"),
                                 zv::localized("Help.filesSyntax"));
    parser.process(app);
    Arguments arguments;
    arguments.player = parser.value(player);
    arguments.playerGiven = parser.isSet(player);
    arguments.newWindow = parser.isSet(newWindow);
    arguments.files = parser.positionalArguments();
    for (const QString& path : parser.values(subFile))
        arguments.subtitleFiles << QFileInfo(path).absoluteFilePath();
    return arguments;
}

// What this start asks the running viewer to open, with the desktop's token for bringing its
// window forward: XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11.
zv::platform::OpenHandover::Request handoverRequest(const Arguments& arguments) {
    zv::platform::OpenHandover::Request request;
    for (const QString& given : arguments.files)
        request.urls << zv::AppDelegate::urlOfArgument(given).toString(QUrl::FullyEncoded);
    request.subtitleFiles = arguments.subtitleFiles;
    request.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (request.activationToken.isEmpty())
        request.activationToken = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file size limit is an error to report (the movie save's "Save.fail"),
    // not a reason to end the process.
    std::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
    // Every item starts its own read and decode threads, and glibc gives new threads malloc
    // arenas of their own, up to 8 per core; each arena keeps what its threads freed. Over a
    // long session of file after file the viewer grew by about 1 MB a minute that way (30 MB in
    // a 30-minute soak, the heap itself flat). Two arenas keep it flat; the threads' own malloc
    // caches spare them the arena locks.
    mallopt(M_ARENA_MAX, 2);
#endif

    // --stats-json, --length and --geometry come off the arguments before Qt reads them.
    const auto statisticsSettings = zv::PlaybackStatistics::takeArguments(argc, argv);
    // Eight bits a colour in every window. Left open, Mesa's software rasteriser on Wayland
    // gives a window without an alpha channel (one that Qt draws no frame for: the desktop
    // draws it, or none) 16-bit colour, and the picture, its subtitles and the badges show
    // banded. Windows with Qt's frame have alpha and so eight bits anyway, as on X11.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    zv::PlaybackStatistics statistics(statisticsSettings);
    QSocketNotifier* quitSignal = quitOnSignals(app);
    QApplication::setApplicationName(QStringLiteral("ZorvanViewer"));
    QApplication::setDesktopFileName(QStringLiteral("zorvan-viewer"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icons/zorvan-viewer.svg")));
    // Before the arguments are read: --help and their errors speak the user's language.
    zv::installTranslations();
    const Arguments arguments = parseArguments(app);
    if (!zv::setPlayerChoice(arguments.player.toStdString())) {
        std::fprintf(stderr, "zorvan-viewer: %s\n",
                     zv::localized("Help.playerError").toLocal8Bit().constData());
        return 2;
    }
    // A viewer already running takes the files; this start then has nothing left to do.
    std::unique_ptr<zv::platform::OpenHandover> handover;
    if (!arguments.newWindow && !arguments.playerGiven && !statisticsSettings.any())
        if (auto bus = zv::platform::DesktopBus::session())
            if (zv::platform::OpenHandover::claimOrHandOver(*bus, handoverRequest(arguments),
                                                            &handover) ==
                zv::platform::OpenHandover::Outcome::handedOver)
                return 0;

    zv::platform::MainQueue::setMainThread();
    zv::platform::MainQueue::installBridge(std::make_shared<zv::platform::QtMainQueueBridge>());
    zv::MovieController::setEngineDefaults();
    QList<QUrl> given;
    for (const QString& argument : arguments.files)
        given << zv::AppDelegate::urlOfArgument(argument);
    // They belong to the first file given (a folder's first film), or without files to the
    // first film opened.
    zv::MovieController::setCommandLineSubtitleFiles(arguments.subtitleFiles,
                                                     zv::AppDelegate::subtitledFilmOf(given));

    int status = 0;
    {
        zv::AppDelegate delegate;
        zv::AppDelegate::setShared(&delegate);
        if (quitSignal)
            QObject::connect(quitSignal, &QSocketNotifier::activated, &delegate,
                             &zv::AppDelegate::requestQuit);
        QApplication::setQuitOnLastWindowClosed(
            zv::AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
        bool opened = delegate.applicationDidFinishLaunching(given);
        if (handover) {
            // What later starts handed over while this one was starting opens now (a first
            // window, if start-up opened none); from here on their files open as they come.
            if (!delegate.quitRequested() && delegate.takeHandovers(*handover)) opened = true;
            if (!opened || delegate.quitRequested()) handover->stopTaking();
        }
        // Nothing opened (the panel cancelled, or a quit asked for while start-up was still
        // asking): without a window the process could not be reached or ended by the user, so it
        // ends here.
        if (opened && !delegate.quitRequested()) status = QApplication::exec();
        delegate.applicationWillTerminate();
        // The name goes before the delegate: a start from now on opens its own window.
        if (handover) handover->stopTaking();
        handover.reset();
    }
    // Back to the headless queue while Qt's loop still exists to tear the bridge down.
    zv::platform::MainQueue::installBridge(nullptr);
    return status;
}

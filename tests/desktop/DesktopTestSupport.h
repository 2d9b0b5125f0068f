#pragma once
// A Qt core application for D-Bus tests, the session bus check, and an event pump: D-Bus calls
// and replies are delivered through the event loop of the test's (main) thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <functional>

#include "platform/desktop/DesktopBus.h"

namespace zv::test {

// Each test process gets a session bus of its own, so that tests running side by side (ctest -j)
// never meet each other's MPRIS or screensaver services. Must run before the first bus use; the
// client programs the tests start inherit the address.
inline QProcess*& privateBusDaemon() {
    static QProcess* daemon = nullptr;
    return daemon;
}
inline void usePrivateSessionBus() {
    static QProcess* daemon = privateBusDaemon() = [] {
        auto* d = new QProcess();
        d->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
        if (!d->waitForStarted(5000) || !d->waitForReadyRead(5000)) return d;
        const QByteArray address = d->readLine().trimmed();
        if (!address.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return d;
    }();
    // The daemon would outlive the test otherwise.
    static const bool stopAtExit = [] {
        std::atexit([] {
            daemon->kill();
            daemon->waitForFinished(2000);
        });
        return true;
    }();
    (void)stopAtExit;
}

// Ends the private session bus, as when the desktop session goes away. Later bus use in this
// process finds no bus (ctest runs every test in a process of its own).
inline void stopPrivateSessionBus() {
    if (QProcess* d = privateBusDaemon()) {
        d->kill();
        d->waitForFinished(2000);
    }
}

inline QCoreApplication& coreApp() {
    usePrivateSessionBus();
    static int argc = 1;
    static char name[] = "zv-desktop-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        auto* a = new QCoreApplication(argc, argv);
        QCoreApplication::setApplicationName("ZorvanViewerTests");
        return a;
    }();
    return *app;
}

// Processes events until `done` or the limit; returns done().
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    // The first time it holds is the answer: read again, a condition on a moving value (a clock)
    // may no longer hold.
    bool held = done();
    while (!held && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        held = done();
    }
    return held;
}

// Runs a client program while our event loop keeps answering its D-Bus calls.
struct ClientResult {
    int exitCode = -1;
    QString out;
};
inline ClientResult runClient(const QString& program, const QStringList& args,
                              int limitMs = 10000) {
    QProcess process;
    process.start(program, args);
    pumpUntil([&] { return process.state() == QProcess::NotRunning; }, limitMs);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

}  // namespace zv::test

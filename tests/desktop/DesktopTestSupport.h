#pragma once
// A Qt core application for D-Bus tests, the session bus check, and an event pump: D-Bus calls
// and replies are delivered through the event loop of the test's (main) thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/desktop/DesktopBus.h"

namespace zv::test {

inline QCoreApplication& coreApp() {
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
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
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

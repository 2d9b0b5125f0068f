#pragma once
// Runs a helper program (xdotool, playerctl, ffmpeg) for the client tests and returns what it
// printed, trimmed; empty when it did not finish within 5 s.
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

namespace zv::test {

inline QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// Polls `done` every 100 ms until it holds or `limitMs` pass; whether it held. For a client test,
// whose viewer runs in another process.
inline bool waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    // The first time it holds is the answer: read again, a condition on something that moves
    // (a clock, the screen) may no longer hold.
    bool held = done();
    while (!held && clock.elapsed() < limitMs) {
        QThread::msleep(100);
        held = done();
    }
    return held;
}

// The environment a client test starts the built viewer in: SDL's dummy sound, X11, and what it
// remembers (settings, the panels' folder) kept in `configHome`.
inline QProcessEnvironment viewerEnvironment(const QString& configHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", configHome);
    return env;
}

// Ends a process the way the desktop does (SIGTERM), killing it when it has not ended within
// `limitMs`.
inline void endProcess(QProcess& process, int limitMs = 5000) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace zv::test

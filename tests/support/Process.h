#pragma once
// Runs a helper program (xdotool, playerctl, ffmpeg) for the client tests and returns what it
// printed, trimmed; empty when it did not finish within 5 s.
#include <QProcess>
#include <QString>
#include <QStringList>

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

}  // namespace zv::test

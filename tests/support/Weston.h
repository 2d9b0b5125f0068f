#pragma once
// A headless Wayland compositor for the client tests: weston's headless backend drawing with its
// CPU renderer (pixman), on a socket and runtime folder of its own, its screen read back with
// weston-screenshooter (which weston offers only with --debug). The desktop is black without a
// panel and without animations, so that what a test looks for on the screen is the viewer's
// alone, as the viewer drew it. Runs as root too (sway does not). Needs a QCoreApplication.
//
// The headless backend has no keyboard and no pointer. A test that types or points runs weston
// with `withInput` instead: its X11 backend, in a window at the X server's top left, whose keys
// and pointer (xdotool's) weston hands to the focused Wayland client as a seat's. Its screen is
// still read from weston itself, and shows what weston composed, not what X shows. weston
// hands its keys to a window a moment after showing it, and a key typed before is lost:
// keyboardFocused() says when a client holds the keys, from weston's own record of what it
// tells its clients (its "proto" stream, which it offers with --debug too).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "support/Process.h"

namespace zv::test {

struct WestonOptions {
    // The output's scale: 2 shows each of a client's logical pixels as 2 x 2 on the screen.
    int scale = 1;
    bool withInput = false;  // see Weston; needs DISPLAY
};

class Weston {
  public:
    // The programs the compositor needs; empty when all are there, else which one is missing.
    static QString missingProgram() {
        for (const char* program : {"weston", "weston-screenshooter", "weston-debug"})
            if (QStandardPaths::findExecutable(program).isEmpty()) return program;
        return {};
    }

    // Starts the compositor with one output of width x height logical pixels (times the scale on
    // the screen); isRunning() says whether it came up (its socket is there) within `startMs`.
    Weston(int width, int height, WestonOptions options = {}, int startMs = 30000) {
        // A runtime folder of its own (mode 0700, as Wayland wants it), the socket inside.
        QFile config(runtime_.filePath("weston.ini"));
        if (!config.open(QIODevice::WriteOnly)) return;
        // No animations: weston's shell fades the whole screen in from black for its first
        // second or so (startup-animation=fade), and a screen read then shows every colour a
        // little darker than the client drew it.
        config.write(
            "[core]\nidle-time=0\n[shell]\npanel-position=none\n"
            "background-color=0xff000000\nstartup-animation=none\nanimation=none\n"
            "close-animation=none\n");
        config.close();
        QDir().mkpath(shots());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.remove("WAYLAND_DISPLAY");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(runtime_.filePath("weston.log"));
        process_.start(
            "weston",
            {"--config=" + config.fileName(),
             options.withInput ? "--backend=x11-backend.so" : "--backend=headless-backend.so",
             "--use-pixman", "--socket=" + QString(kSocket), "--width=" + QString::number(width),
             "--height=" + QString::number(height), "--scale=" + QString::number(options.scale),
             "--debug"});
        if (!process_.waitForStarted()) return;
        running_ = waitFor(
            [&] {
                return process_.state() == QProcess::Running &&
                       QFile::exists(runtime_.filePath(kSocket));
            },
            startMs);
        if (running_ && options.withInput) {
            QProcessEnvironment debugEnv = QProcessEnvironment::systemEnvironment();
            addClientEnvironment(debugEnv);
            protocol_.setProcessEnvironment(debugEnv);
            protocol_.setProcessChannelMode(QProcess::MergedChannels);
            protocol_.setStandardOutputFile(QProcess::nullDevice());
            protocol_.start("weston-debug", {"proto", "-o", runtime_.filePath("proto.log")});
            running_ =
                protocol_.waitForStarted() &&
                waitFor([&] { return QFile::exists(runtime_.filePath("proto.log")); }, startMs);
        }
    }
    ~Weston() {
        endProcess(protocol_, 2000);
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(2000);
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    bool isRunning() const { return running_ && process_.state() == QProcess::Running; }
    // What weston said, for a failure's message.
    QString log() const {
        QFile file(runtime_.filePath("weston.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // Makes a client of `env` one of this compositor's, through Qt's Wayland platform, and never
    // of the X server.
    void addClientEnvironment(QProcessEnvironment& env) const {
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("WAYLAND_DISPLAY", kSocket);
        env.insert("QT_QPA_PLATFORM", "wayland");
        env.remove("DISPLAY");
    }

    // The screen as the compositor shows it now; null when it could not be read. `saveAs`, when
    // given, keeps a copy.
    QImage grab(const QString& saveAs = {}) const {
        // The screenshooter writes wayland-screenshot-<time>.png into its working folder.
        QDir dir(shots());
        for (const QString& old : dir.entryList({"*.png"}, QDir::Files)) dir.remove(old);
        QProcess shooter;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        addClientEnvironment(env);
        shooter.setProcessEnvironment(env);
        shooter.setWorkingDirectory(shots());
        shooter.start("weston-screenshooter", {});
        if (!shooter.waitForFinished(10000)) {
            shooter.kill();
            shooter.waitForFinished();
            return {};
        }
        const QStringList files = dir.entryList({"*.png"}, QDir::Files);
        if (files.isEmpty()) return {};
        QImage screen(dir.filePath(files.first()));
        if (!saveAs.isEmpty()) screen.save(saveAs);
        return screen;
    }

    // Whether a client holds the keyboard now (weston told it the keyboard entered, and not yet
    // that it left); only with `withInput`. Only the viewer takes keys here: weston's own shell
    // and the screenshooter never do.
    bool keyboardFocused() {
        QFile file(runtime_.filePath("proto.log"));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(protocolRead_)) return keyboardFocused_;
        // Whole lines only: the rest is read the next time, once weston has written it out.
        const QByteArray fresh = file.readAll();
        const qsizetype end = fresh.lastIndexOf('\n') + 1;
        protocolRead_ += end;
        for (const QByteArray& line : fresh.left(end).split('\n')) {
            if (!line.contains(" ev wl_keyboard@")) continue;
            if (line.contains(".enter(")) keyboardFocused_ = true;
            if (line.contains(".leave(")) keyboardFocused_ = false;
        }
        return keyboardFocused_;
    }

  private:
    static constexpr const char* kSocket = "zv-test-wayland";
    QString shots() const { return runtime_.filePath("shots"); }

    QTemporaryDir runtime_;
    QProcess process_;
    bool running_ = false;
    // weston's record of its protocol, and how far keyboardFocused() has read it.
    QProcess protocol_;
    qint64 protocolRead_ = 0;
    bool keyboardFocused_ = false;
};

}  // namespace zv::test

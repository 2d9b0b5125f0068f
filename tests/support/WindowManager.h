#pragma once
// A window manager on the test X server (which has none) while it lasts: openbox, for what only
// a window manager does (a window filling the screen). running() is false without openbox.
#include <QProcess>
#include <QStandardPaths>

#include "support/Process.h"

namespace zv::test {

class WindowManager {
  public:
    WindowManager() {
        if (QStandardPaths::findExecutable("openbox").isEmpty()) return;
        process_.start("openbox", {"--sm-disable"});
        // Once it manages the screen, it names itself on the root window.
        running_ = process_.waitForStarted() &&
                   waitFor(
                       [] {
                           return !run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                                       .contains("not found");
                       },
                       5000);
    }
    ~WindowManager() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(3000)) process_.kill();
    }
    bool running() const { return running_; }

  private:
    QProcess process_;
    bool running_ = false;
};

}  // namespace zv::test

#pragma once
// A window manager (openbox) on the test X server, which has none, while it lasts: for the
// client checks that need one (full screen, the close request a title bar's button sends).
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
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return running_; }

  private:
    QProcess process_;
    bool running_ = false;
};

}  // namespace zv::test

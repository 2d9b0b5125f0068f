#pragma once
// The main queue on Qt's event loop: tasks and one-shot timers run on the GUI thread, in the
// order they were posted. Install it once the QApplication exists:
//     platform::MainQueue::setMainThread();
//     platform::MainQueue::installBridge(std::make_shared<platform::QtMainQueueBridge>());
//
// Threads: constructed and destroyed on the GUI thread; post, wake, scheduleTimer and cancelTimer
// may be called from any thread. `mutex_` guards the context pointer and the pending timers; no
// lock is held while a task or a timer callback runs.
#include <QPointer>
#include <map>
#include <memory>
#include <mutex>

#include "platform/dispatch/MainQueueBridge.h"

class QObject;

namespace zv::platform {

class QtMainQueueBridge final : public MainQueueBridge {
  public:
    QtMainQueueBridge();
    ~QtMainQueueBridge() override;
    QtMainQueueBridge(const QtMainQueueBridge&) = delete;
    QtMainQueueBridge& operator=(const QtMainQueueBridge&) = delete;

    void post(std::function<void()> task) override;
    void wake() override;
    TimerId scheduleTimer(double delaySeconds, std::function<void()> fire) override;
    void cancelTimer(TimerId id) override;

  private:
    void fireTimer(TimerId id);  // GUI thread

    std::mutex mutex_;  // guards everything below
    // Lives on the GUI thread; queued calls run in its thread. Null once the bridge is going away,
    // so late posts from other threads are dropped instead of reaching a dead object.
    QObject* context_ = nullptr;
    std::map<TimerId, std::function<void()>> timers_;
    TimerId nextTimerId_ = 1;
};

}  // namespace zv::platform

#pragma once
// The main queue: tasks for the main thread, "is this the main thread", and the delivery rule for
// callbacks that reach the user interface (run at once when already on the main thread, otherwise
// queue the step holding its object weakly and skip it if the object is gone by then).
//
// Tasks go to the installed MainQueueBridge (the Qt application's event loop) or, when none is
// installed, to the headless RunLoop::main(). The main thread is the first thread that calls
// setMainThread() (or runs RunLoop::main()).
//
// Threads: every function may be called from any thread. The main thread id and the bridge are
// guarded by one mutex inside MainQueue.cpp; no lock is held while a task runs.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/dispatch/MainQueueBridge.h"

namespace zv::platform {

class MainQueue {
  public:
    // Designates the calling thread as the main thread if none was designated yet. True when the
    // calling thread is (now) the main thread.
    static bool setMainThread();
    static bool isMainThread();

    // Routes main-queue work to `bridge` from now on; null returns it to RunLoop::main().
    static void installBridge(std::shared_ptr<MainQueueBridge> bridge);
    // The bridge in use (the installed one, or RunLoop::main()).
    static std::shared_ptr<MainQueueBridge> bridge();

    // Always queues, even on the main thread.
    static void post(std::function<void()> task);
    // Runs `task` at once on the main thread, else queues it.
    static void runOrPost(std::function<void()> task);

    // One-shot main-thread timer through the bridge; see MainQueueBridge.
    static MainQueueBridge::TimerId scheduleTimer(double delaySeconds, std::function<void()> fire);
    static void cancelTimer(MainQueueBridge::TimerId id);

    // The delivery rule: fn(T&) runs at once when on the main thread and the object is alive;
    // otherwise it is queued holding the object weakly and skipped if the object died meanwhile.
    template <class T, class F>
    static void deliverOnMain(std::weak_ptr<T> object, F&& fn) {
        if (isMainThread()) {
            if (auto strong = object.lock()) fn(*strong);
            return;
        }
        post([object = std::move(object), fn = std::forward<F>(fn)]() mutable {
            if (auto strong = object.lock()) fn(*strong);
        });
    }
};

}  // namespace zv::platform

/*
 * Keeps the main thread's id and the current bridge in one locked state, and forwards tasks and
 * timers to that bridge. Each forwarding call asks bridge() again, so a newly installed bridge
 * takes effect from the next call, while work already handed over stays with the old one.
 */
#include "platform/dispatch/MainQueue.h"

#include <mutex>
#include <optional>
#include <thread>

#include "platform/dispatch/RunLoop.h"

namespace zv::platform {

namespace {

struct MainQueueState {
    std::mutex mutex;  // guards both fields
    std::optional<std::thread::id> mainThread;
    std::shared_ptr<MainQueueBridge> bridge;
};

MainQueueState& state() {
    static MainQueueState* s = new MainQueueState();  // never destroyed: posts may come late
    return *s;
}

// The run loop is a process-lifetime object; an aliasing pointer that owns nothing lends it out.
std::shared_ptr<MainQueueBridge> runLoopBridge() {
    return std::shared_ptr<MainQueueBridge>(std::shared_ptr<MainQueueBridge>(), &RunLoop::main());
}

}  // namespace

bool MainQueue::setMainThread() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The first caller wins: a later call from another thread changes nothing and returns false.
    if (!s.mainThread) s.mainThread = std::this_thread::get_id();
    return *s.mainThread == std::this_thread::get_id();
}

bool MainQueue::isMainThread() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Until a main thread is designated this is false on every thread, so runOrPost() queues.
    return s.mainThread && *s.mainThread == std::this_thread::get_id();
}

void MainQueue::installBridge(std::shared_ptr<MainQueueBridge> bridge) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.bridge = std::move(bridge);
}

std::shared_ptr<MainQueueBridge> MainQueue::bridge() {
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        // The returned copy keeps the bridge alive for the caller even if installBridge() replaces
        // it meanwhile.
        if (s.bridge) return s.bridge;
    }
    return runLoopBridge();
}

void MainQueue::post(std::function<void()> task) { bridge()->post(std::move(task)); }

void MainQueue::runOrPost(std::function<void()> task) {
    // Calling an empty std::function throws, so an empty task is dropped before it is run or
    // queued.
    if (!task) return;
    if (isMainThread()) {
        task();
    } else {
        post(std::move(task));
    }
}

MainQueueBridge::TimerId MainQueue::scheduleTimer(double delaySeconds, std::function<void()> fire) {
    return bridge()->scheduleTimer(delaySeconds, std::move(fire));
}

void MainQueue::cancelTimer(MainQueueBridge::TimerId id) { bridge()->cancelTimer(id); }

}  // namespace zv::platform

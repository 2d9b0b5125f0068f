/*
 * Maps remote commands to lists of handlers and runs them on dispatch. Two tables under one mutex
 * decide the outcome: targets_ holds the handlers in the order they were added, and disabled_
 * holds the switches. A command reaches a handler only if it is not switched off and its list is
 * not empty.
 */
#include "platform/desktop/RemoteCommandCenter.h"

#include <algorithm>

namespace zv::platform {

RemoteCommandCenter& RemoteCommandCenter::shared() {
    static RemoteCommandCenter* center = new RemoteCommandCenter();  // outlives late removals
    return *center;
}

RemoteCommandCenter::TargetToken RemoteCommandCenter::addTarget(RemoteCommand command,
                                                                Handler handler) {
    std::lock_guard lock(mutex_);
    TargetToken token = nextToken_++;
    targets_[command].push_back({token, std::move(handler)});
    return token;
}

void RemoteCommandCenter::removeTarget(RemoteCommand command, TargetToken token) {
    std::lock_guard lock(mutex_);
    auto& list = targets_[command];
    // The emptied list stays in the map, which is why isAvailable() and dispatch() test for an
    // empty list as well as a missing one.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [token](const Target& t) { return t.token == token; }),
               list.end());
}

bool RemoteCommandCenter::isEnabled(RemoteCommand command) const {
    std::lock_guard lock(mutex_);
    auto it = disabled_.find(command);
    // The table stores the inverse, so a command nobody has set counts as enabled.
    return it == disabled_.end() || !it->second;
}

void RemoteCommandCenter::setEnabled(RemoteCommand command, bool enabled) {
    std::lock_guard lock(mutex_);
    disabled_[command] = !enabled;
}

bool RemoteCommandCenter::isAvailable(RemoteCommand command) const {
    std::lock_guard lock(mutex_);
    auto d = disabled_.find(command);
    if (d != disabled_.end() && d->second) return false;
    auto t = targets_.find(command);
    return t != targets_.end() && !t->second.empty();
}

RemoteCommandHandlerStatus RemoteCommandCenter::dispatch(const RemoteCommandEvent& event) {
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(mutex_);
        auto d = disabled_.find(event.command);
        if (d != disabled_.end() && d->second)
            return RemoteCommandHandlerStatus::noActionableNowPlayingItem;
        auto t = targets_.find(event.command);
        if (t == targets_.end()) return RemoteCommandHandlerStatus::noActionableNowPlayingItem;
        // Handlers are copied newest first, so they can add or remove targets while running
        // without upsetting this walk.
        for (auto it = t->second.rbegin(); it != t->second.rend(); ++it)
            handlers.push_back(it->handler);
    }
    if (handlers.empty()) return RemoteCommandHandlerStatus::noActionableNowPlayingItem;
    RemoteCommandHandlerStatus status = RemoteCommandHandlerStatus::noSuchContent;
    for (auto& handler : handlers) {
        status = handler(event);
        // If A, B and C were added in that order, C answers noSuchContent and B commandFailed, the
        // result is commandFailed and A is not asked.
        if (status != RemoteCommandHandlerStatus::noSuchContent) break;
    }
    return status;
}

}  // namespace zv::platform

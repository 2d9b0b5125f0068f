/*
 * Keeps observers in a list in registration order and delivers a notification in two phases:
 * post() copies the matching entries under the lock, then calls them after releasing it. The
 * copies share the callback and the removed flag with the list entry, which is how
 * removeObserver() reaches a delivery that has already taken its copies.
 */
#include "platform/dispatch/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace zv::platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();  // never destroyed
    return *center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::string name,
                                                                  const void* object,
                                                                  Callback callback) {
    // An empty callback is refused here, so post() can call what it finds without checking.
    if (!callback) return kNoObserver;
    std::lock_guard lock(mutex_);
    // Tokens count up from 1, so none of those handed out early can equal kNoObserver, which is 0.
    const ObserverToken token = nextToken_++;
    observers_.push_back({token, std::move(name), object,
                          std::make_shared<Callback>(std::move(callback)),
                          std::make_shared<std::atomic<bool>>(false)});
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::shared_ptr<Callback> dropped;  // released outside the lock: captures may post
    std::lock_guard lock(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [token](const Observer& o) { return o.token == token; });
    if (it == observers_.end()) return;
    // Erasing the entry alone would not stop a post that has already copied it; the flag does.
    it->removed->store(true, std::memory_order_release);
    dropped = std::move(it->callback);
    observers_.erase(it);
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<Observer> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_) {
            if (o.name == notification.name && (!o.object || o.object == notification.object)) {
                matching.push_back(o);
            }
        }
    }
    for (const auto& o : matching) {
        // Checked just before each call, because an earlier callback in this loop may have removed
        // this observer.
        if (o.removed->load(std::memory_order_acquire)) continue;
        (*o.callback)(notification);
    }
}

void NotificationCenter::post(std::string name, const void* object,
                              std::map<std::string, std::any> userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

}  // namespace zv::platform

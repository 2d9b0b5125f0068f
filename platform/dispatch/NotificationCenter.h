#pragma once
// Named notifications: observers register for a name (optionally only from one sender object);
// post() calls the matching observers synchronously, on the posting thread, in registration order.
//
// Threads: add, remove and post may be called from any thread. The observer list is guarded by
// `mutex_`; post() copies the matching entries and calls them without the lock, so an observer may
// post, add or remove observers. An observer removed on the posting thread (even from inside a
// callback of the same post) is not called afterwards; one removed on another thread while a post
// is already under way may still receive that one post.
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zv::platform {

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, compared by identity only
    std::map<std::string, std::any> userInfo;
};

class NotificationCenter {
  public:
    using ObserverToken = uint64_t;
    static constexpr ObserverToken kNoObserver = 0;
    using Callback = std::function<void(const Notification&)>;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Observes `name` posted by `object`, or by any sender when `object` is null.
    ObserverToken addObserver(std::string name, const void* object, Callback callback);
    void removeObserver(ObserverToken token);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr,
              std::map<std::string, std::any> userInfo = {});

  private:
    struct Observer {
        ObserverToken token;
        std::string name;
        const void* object;
        std::shared_ptr<Callback> callback;
        std::shared_ptr<std::atomic<bool>> removed;
    };

    std::mutex mutex_;  // guards both fields below
    std::vector<Observer> observers_;
    ObserverToken nextToken_ = 1;
};

}  // namespace zv::platform

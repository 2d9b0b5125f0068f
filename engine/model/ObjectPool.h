#pragma once
// The process-wide store of reusable heavy objects (packet records, audio and video plane
// buffers), by text key. Every operation is serialised by one lock; `make` runs under it and
// must not use the pool.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace zv {

class ObjectPool {
  public:
    static ObjectPool& shared();

    // A pooled object of type T under key if the last one stored there is a T, else make().
    template <class T>
    std::unique_ptr<T> object(const std::string& key,
                              const std::function<std::unique_ptr<T>()>& make) {
        std::lock_guard lock(mutex_);
        auto it = pool_.find(key);
        if (it != pool_.end()) {
            Entry entry = std::move(it->second.back());
            it->second.pop_back();
            if (it->second.empty()) pool_.erase(it);
            if (entry.type == std::type_index(typeid(T)))
                return std::unique_ptr<T>(static_cast<T*>(entry.object.release()));
            // The wrong type: dropped here, a new one is made below.
        }
        return make();
    }

    template <class T>
    void comeback(std::unique_ptr<T> item, const std::string& key) {
        if (!item) return;
        Entry entry{std::type_index(typeid(T)),
                    Owned(item.release(), [](void* p) { delete static_cast<T*>(p); })};
        std::lock_guard lock(mutex_);
        pool_[key].push_back(std::move(entry));
    }

    void removeAll();
    size_t count(const std::string& key) const;

  private:
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    struct Entry {
        std::type_index type;
        Owned object;
    };
    mutable std::mutex mutex_;  // the pool's semaphore: guards pool_
    std::map<std::string, std::vector<Entry>> pool_;
};

}  // namespace zv

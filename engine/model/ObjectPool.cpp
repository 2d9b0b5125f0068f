#include "engine/model/ObjectPool.h"

namespace zv {

ObjectPool& ObjectPool::shared() {
    // Never destroyed: packets and frames may be released by threads that outlive static teardown.
    static ObjectPool* pool = new ObjectPool();
    return *pool;
}

void ObjectPool::removeAll() {
    std::map<std::string, std::vector<Entry>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(pool_);
    }
    // Freed outside the lock: the objects may be large.
}

size_t ObjectPool::count(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = pool_.find(key);
    return it == pool_.end() ? 0 : it->second.size();
}

}  // namespace zv

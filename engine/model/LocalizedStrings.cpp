#include "engine/model/LocalizedStrings.h"

#include <memory>
#include <mutex>

namespace zv {

namespace {
std::mutex& lookupMutex() {
    static std::mutex m;
    return m;
}
// Held by shared_ptr so a caller keeps its copy alive while a new lookup is installed.
std::shared_ptr<const LocalizedStrings::Lookup>& currentLookup() {
    static std::shared_ptr<const LocalizedStrings::Lookup> lookup;
    return lookup;
}
}  // namespace

void LocalizedStrings::setLookup(Lookup lookup) {
    auto next = lookup ? std::make_shared<const Lookup>(std::move(lookup)) : nullptr;
    std::lock_guard lock(lookupMutex());
    currentLookup() = std::move(next);
}

std::string LocalizedStrings::localized(const std::string& key) {
    std::shared_ptr<const Lookup> lookup;
    {
        std::lock_guard lock(lookupMutex());
        lookup = currentLookup();
    }
    if (!lookup) return key;
    std::string text = (*lookup)(key);
    return text.empty() ? key : text;
}

}  // namespace zv

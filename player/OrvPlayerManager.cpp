/*
 * Keeps one process-wide table of named player factories, plus the names of the first and second
 * choice, behind a single mutex. A choice is stored as a name and looked up at each read, so a
 * type can be chosen before its factory is registered. Callers get a PlayerType by value and pass
 * it to makePlayer, which runs the factory without holding the lock.
 */
#include "player/OrvPlayerManager.h"

#include <map>

namespace zv {

namespace {
struct Settings {
    std::mutex mutex;  // guards everything below
    std::map<std::string, PlayerType::Factory> factories;
    std::string first = OrvPlayerManager::kOrvAVPlayer;
    std::optional<std::string> second;
    bool backgroundPlaybackAllowed = false;
};
// Built on the first call, so a type can be registered even during static initialisation.
Settings& settings() {
    static Settings s;
    return s;
}
}  // namespace

void OrvPlayerManager::registerPlayerType(const std::string& name, PlayerType::Factory factory) {
    std::lock_guard lock(settings().mutex);
    settings().factories[name] = std::move(factory);
}

PlayerType OrvPlayerManager::playerType(const std::string& name) {
    std::lock_guard lock(settings().mutex);
    auto it = settings().factories.find(name);
    // An unknown name is no error: the entry keeps the name, so it still compares equal, but has a
    // null factory.
    return {name, it == settings().factories.end() ? nullptr : it->second};
}

PlayerType OrvPlayerManager::firstPlayerType() {
    std::string name;
    {
        // The lock ends with this block because playerType takes the same non-recursive mutex;
        // calling it while locked would deadlock.
        std::lock_guard lock(settings().mutex);
        name = settings().first;
    }
    return playerType(name);
}

void OrvPlayerManager::setFirstPlayerType(const std::string& name) {
    std::lock_guard lock(settings().mutex);
    settings().first = name;
}

std::optional<PlayerType> OrvPlayerManager::secondPlayerType() {
    std::optional<std::string> name;
    {
        std::lock_guard lock(settings().mutex);
        name = settings().second;
    }
    if (!name) return std::nullopt;
    return playerType(*name);
}

void OrvPlayerManager::setSecondPlayerType(std::optional<std::string> name) {
    std::lock_guard lock(settings().mutex);
    settings().second = std::move(name);
}

bool OrvPlayerManager::backgroundPlaybackAllowed() {
    std::lock_guard lock(settings().mutex);
    return settings().backgroundPlaybackAllowed;
}

void OrvPlayerManager::setBackgroundPlaybackAllowed(bool allowed) {
    std::lock_guard lock(settings().mutex);
    settings().backgroundPlaybackAllowed = allowed;
}

std::shared_ptr<MediaPlayerProtocol> OrvPlayerManager::makePlayer(
    const PlayerType& type, const std::string& url, std::shared_ptr<OrvOptions> options) {
    // Calling an empty std::function would throw, so a type without a factory gives null instead.
    if (!type.make) return nullptr;
    return type.make(url, std::move(options));
}

}  // namespace zv

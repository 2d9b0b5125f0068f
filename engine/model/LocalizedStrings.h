#pragma once
// User-facing texts are localisation keys; the application owns the string tables. The engine
// asks through one process-wide lookup that the application installs at start-up. Until it does,
// a key stands for itself.
//
// Threads: the lookup is swapped under a lock and called outside it, so it may be installed while
// streams are being described on the open thread.
#include <functional>
#include <string>

namespace zv {

class LocalizedStrings {
  public:
    using Lookup = std::function<std::string(const std::string& key)>;

    // Installs the application's lookup; an empty function restores the identity lookup.
    static void setLookup(Lookup lookup);
    // The display text for `key`, or the key itself when no lookup is set or it answers "".
    static std::string localized(const std::string& key);
};

}  // namespace zv

/*
 * Builds an error from a domain, a code and a dictionary of extra values, whose entries count only
 * when their stored type matches exactly.
 */
#include "platform/dispatch/Error.h"

#include <utility>

namespace zv::platform {

Error::Error(std::string domain, int64_t code, UserInfo userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

std::string Error::description() const {
    auto it = userInfo_.find(kLocalizedDescriptionKey);
    if (it != userInfo_.end()) {
        if (auto* s = std::any_cast<std::string>(&it->second)) return *s;
    }
    // Without a std::string description, domain "net" and code 7 give "net error 7".
    return domain_ + " error " + std::to_string(code_);
}

std::shared_ptr<const Error> Error::underlying() const {
    auto it = userInfo_.find(kUnderlyingErrorKey);
    if (it == userInfo_.end()) return nullptr;
    if (auto* e = std::any_cast<std::shared_ptr<const Error>>(&it->second)) return *e;
    return nullptr;
}

}  // namespace zv::platform

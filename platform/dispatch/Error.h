#pragma once
// The platform error object: a domain, a code, a description, free-form user information and an
// optional underlying error. Errors are values passed between components, never thrown.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zv::platform {

class Error {
  public:
    // Keys of the user information that the accessors below read.
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

    using UserInfo = std::map<std::string, std::any>;

    Error(std::string domain, int64_t code, UserInfo userInfo = {});

    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    const UserInfo& userInfo() const { return userInfo_; }

    // The localized-description entry when it is text; otherwise "<domain> error <code>".
    std::string description() const;
    // The underlying-error entry when it holds a shared_ptr<const Error>; otherwise null.
    std::shared_ptr<const Error> underlying() const;

  private:
    std::string domain_;
    int64_t code_;
    UserInfo userInfo_;
};

}  // namespace zv::platform

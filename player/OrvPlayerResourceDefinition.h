#pragma once
// One alternative source of a resource (a quality, a mirror): a URL with its own options.
// Definitions are equal when their URLs are.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/model/OrvOptions.h"

namespace zv {

class OrvPlayerResourceDefinition {
  public:
    OrvPlayerResourceDefinition(std::string url, std::string definition,
                                std::shared_ptr<OrvOptions> options);

    const std::string& url() const { return url_; }
    // Label of this alternative; empty when the resource was made from a single URL.
    const std::string& definition() const { return definition_; }
    const std::shared_ptr<OrvOptions>& options() const { return options_; }

    size_t hash() const { return std::hash<std::string>{}(url_); }
    friend bool operator==(const OrvPlayerResourceDefinition& a,
                           const OrvPlayerResourceDefinition& b) {
        return a.url_ == b.url_;
    }

  private:
    std::string url_;
    std::string definition_;
    std::shared_ptr<OrvOptions> options_;
};

}  // namespace zv

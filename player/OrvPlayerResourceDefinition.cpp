/*
 * Takes the URL, label and options by value and moves them in; the options stay shared with other
 * holders.
 */
#include "player/OrvPlayerResourceDefinition.h"

namespace zv {

OrvPlayerResourceDefinition::OrvPlayerResourceDefinition(std::string url, std::string definition,
                                                         std::shared_ptr<OrvOptions> options)
    : url_(std::move(url)), definition_(std::move(definition)), options_(std::move(options)) {}

}  // namespace zv

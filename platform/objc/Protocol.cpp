/*
 * Stores a protocol's method declarations as a flat list of entries tagged required or optional
 * and instance or class. Lookups scan the list linearly. A selector may appear up to four times,
 * once for each combination of the two flags.
 */
#include "platform/objc/Protocol.h"

#include <utility>

namespace objc {

Protocol::Protocol(std::string name) : name_(std::move(name)) {}

Protocol& Protocol::addMethodDescription(std::string_view selector, std::string types,
                                         bool isRequired, bool isInstanceMethod) {
  Selector sel(selector);
  // An ignored duplicate's types are dropped, even when they differ from the first declaration's.
  for (const Entry& entry : entries_) {
    if (entry.description.selector == sel && entry.required == isRequired &&
        entry.instance == isInstanceMethod) {
      return *this;
    }
  }
  entries_.push_back({{sel, std::move(types)}, isRequired, isInstanceMethod});
  return *this;
}

std::optional<MethodDescription> Protocol::methodDescription(Selector selector, bool isRequired,
                                                             bool isInstanceMethod) const {
  for (const Entry& entry : entries_) {
    if (entry.description.selector == selector && entry.required == isRequired &&
        entry.instance == isInstanceMethod) {
      return entry.description;
    }
  }
  return std::nullopt;
}

// Results come in declaration order, filtered by both flags.
std::vector<MethodDescription> Protocol::methodDescriptions(bool isRequired,
                                                            bool isInstanceMethod) const {
  std::vector<MethodDescription> result;
  for (const Entry& entry : entries_) {
    if (entry.required == isRequired && entry.instance == isInstanceMethod) {
      result.push_back(entry.description);
    }
  }
  return result;
}

}  // namespace objc

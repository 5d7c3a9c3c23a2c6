#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/objc/Selector.h"

namespace objc {

// A method a protocol declares: its selector and type encoding.
struct MethodDescription {
  Selector selector;
  std::string types;
};

// A protocol by name with its required and optional, instance and class method descriptions.
// Built, then registered (Registry::registerProtocol); immutable and thread-safe once registered.
class Protocol {
 public:
  explicit Protocol(std::string name);

  const std::string& name() const { return name_; }

  // Declares a method; a second declaration of the same selector and kind is ignored.
  Protocol& addMethodDescription(std::string_view selector, std::string types, bool isRequired,
                                 bool isInstanceMethod);

  std::optional<MethodDescription> methodDescription(Selector selector, bool isRequired,
                                                     bool isInstanceMethod) const;
  std::vector<MethodDescription> methodDescriptions(bool isRequired, bool isInstanceMethod) const;

 private:
  struct Entry {
    MethodDescription description;
    bool required;
    bool instance;
  };

  std::string name_;
  std::vector<Entry> entries_;
};

}  // namespace objc

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/objc/Object.h"

namespace objc {

// A boxed dictionary with string keys ("NSDictionary"), keeping insertion order as page JSON does.
// A repeated key keeps its first place and takes the last value; nil values become Null.
// Immutable; thread-safe (MutableDictionary is the mutable kind).
class Dictionary : public Object {
 public:
  using Entry = std::pair<std::string, Id>;

  Dictionary() = default;
  explicit Dictionary(std::vector<Entry> entries);

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t count() const { return entries_.size(); }
  // nullptr when the key is absent.
  Id objectForKey(std::string_view key) const;

 protected:
  static std::vector<Entry> normalised(std::vector<Entry> entries);

  std::vector<Entry> entries_;
};

}  // namespace objc

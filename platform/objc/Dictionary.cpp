/*
 * Builds an ordered string-keyed dictionary, folding duplicate keys and nil values once at
 * construction so lookups see each key only once.
 */
#include "platform/objc/Dictionary.h"

#include "platform/objc/Null.h"

namespace objc {

Dictionary::Dictionary(std::vector<Entry> entries) : entries_(normalised(std::move(entries))) {}

// Quadratic scan: [("a",x),("b",y),("a",nil)] becomes [("a",Null),("b",y)], keeping "a" first with
// its last value.
std::vector<Dictionary::Entry> Dictionary::normalised(std::vector<Entry> entries) {
  std::vector<Entry> result;
  result.reserve(entries.size());
  for (auto& [key, value] : entries) {
    if (!value) value = Null::null();
    bool replaced = false;
    for (auto& existing : result) {
      if (existing.first == key) {
        existing.second = std::move(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) result.emplace_back(std::move(key), std::move(value));
  }
  return result;
}

Id Dictionary::objectForKey(std::string_view key) const {
  for (const auto& [name, value] : entries_) {
    if (name == key) return value;
  }
  // A stored nil never reaches here as nullptr because normalised() turned it into Null, so
  // nullptr means only an absent key.
  return nullptr;
}

}  // namespace objc

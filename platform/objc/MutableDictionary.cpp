/*
 * Keeps entries as a vector of key-value pairs searched linearly. Lookups and writes therefore
 * take time in the number of entries, and insertion order is kept.
 */
#include "platform/objc/MutableDictionary.h"

#include <memory>
#include <utility>

#include "platform/objc/Null.h"

namespace objc {

MutableDictionary::MutableDictionary(std::vector<Entry> entries) : Dictionary(std::move(entries)) {}

void MutableDictionary::setObjectForKey(Id object, std::string key) {
  if (!object) object = Null::null();
  for (auto& [name, value] : entries_) {
    if (name == key) {
      value = std::move(object);
      return;
    }
  }
  entries_.emplace_back(std::move(key), std::move(object));
}

// Removes every entry whose key matches, and does nothing when none does.
void MutableDictionary::removeObjectForKey(std::string_view key) {
  std::erase_if(entries_, [key](const Entry& entry) { return entry.first == key; });
}

void MutableDictionary::removeAllObjects() { entries_.clear(); }

Id MutableDictionary::copy() const { return std::make_shared<Dictionary>(entries_); }

}  // namespace objc

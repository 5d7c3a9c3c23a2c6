#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"

namespace ns {

// The app's user defaults: property-list values (strings, numbers, booleans, data as Json binary,
// arrays, dictionaries) by key, kept in "<home>/Library/Preferences/<bundle id>.plist" (binary).
// The file is read on first use; every change is written through at once, atomically, so a
// restart (the reset hook drops the memory copy) reads back what was set. Thread-safe.
class UserDefaults {
 public:
  static UserDefaults& standard();

  // Null when absent.
  Json objectForKey(const std::string& key) const;
  // A string, or a number as text.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // A boolean, a number other than 0, or a text starting with Y, y, T, t or a digit 1 to 9.
  bool boolForKey(const std::string& key) const;
  std::int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  std::optional<Data> dataForKey(const std::string& key) const;
  Json dictionaryRepresentation() const;

  // A null value removes the key. Refused (false, nothing changes) when the value holds
  // something a property list cannot, such as a null inside an array.
  bool setObject(const std::string& key, const Json& value);
  void removeObjectForKey(const std::string& key);
  // Writes what a failed earlier write left unsaved; true when the file holds every value.
  bool synchronize();

  std::filesystem::path filePath() const;

 private:
  UserDefaults() = default;

  void loadLocked() const REQUIRES(mutex_);
  bool saveLocked() REQUIRES(mutex_);
  void reset();

  mutable base::Mutex mutex_;
  mutable bool loaded_ GUARDED_BY(mutex_) = false;
  mutable Json values_ GUARDED_BY(mutex_) = Json::object();
  mutable std::filesystem::path path_ GUARDED_BY(mutex_);
  bool dirty_ GUARDED_BY(mutex_) = false;
};

}  // namespace ns

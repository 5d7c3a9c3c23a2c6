/*
 * Keeps one process-wide key/value store backed by a binary property-list file in the preferences
 * folder. Every public method takes the mutex and calls loadLocked, which reads the file once to
 * fill values_ and path_. The typed getters go through objectForKey and convert what they find.
 * Each change rewrites the whole dictionary through saveLocked, whose failure sets dirty_ so that
 * synchronize can try again. The reset hook registered by standard() drops the memory copy, so the
 * next access reads the file anew.
 */
#include "platform/foundation/UserDefaults.h"

#include <cmath>

#include "platform/base/ProcessState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"

namespace ns {
namespace {

// The file name when the app's Info.plist names no bundle identifier.
constexpr const char* kFallbackIdentifier = "omvi.app";

}  // namespace

UserDefaults& UserDefaults::standard() {
  static UserDefaults instance;
  // Initialising a function-local static runs once even when threads race here, so the reset hook
  // is added exactly once, after the instance exists.
  static const bool registered = [] {
    base::ProcessState::addResetHook("ns::UserDefaults", [] { instance.reset(); });
    return true;
  }();
  (void)registered;
  return instance;
}

// Runs under the lock and fills mutable fields from a const method. A file that is missing,
// unreadable or whose top level is not a dictionary gives an empty dictionary, and the next write
// replaces that file.
void UserDefaults::loadLocked() const {
  if (loaded_) return;
  const std::string identifier =
      Bundle::mainBundle()->bundleIdentifier().value_or(kFallbackIdentifier);
  path_ = preferencesDirectory() / (identifier + ".plist");
  auto stored = PropertyList::readFile(path_);
  values_ = stored && stored->is_object() ? std::move(*stored) : Json::object();
  loaded_ = true;
}

bool UserDefaults::saveLocked() {
  // dirty_ is the inverse of the write's outcome, so a later successful write clears it.
  dirty_ = !PropertyList::writeFile(values_, path_, PropertyList::Format::kBinary).ok();
  return !dirty_;
}

void UserDefaults::reset() {
  base::MutexLock lock(mutex_);
  // With path_ cleared and loaded_ false, the next access recomputes the path from the bundle
  // identifier as well as rereading the file.
  loaded_ = false;
  dirty_ = false;
  values_ = Json::object();
  path_.clear();
}

Json UserDefaults::objectForKey(const std::string& key) const {
  base::MutexLock lock(mutex_);
  loadLocked();
  auto it = values_.find(key);
  // Gives back a copy, so the caller holds nothing inside values_ once the lock is released.
  return it == values_.end() ? Json() : *it;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  const Json value = objectForKey(key);
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // A whole number below 1e15 in magnitude prints without a fraction: 3.0 gives "3". Values such
    // as 2.5 or 1e20 fall through to dump(). The bound keeps the int64 cast in range.
    if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
      return std::to_string(static_cast<std::int64_t>(number));
    }
    return value.dump();
  }
  return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  const Json value = objectForKey(key);
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    for (char c : value.get_ref<const std::string&>()) {
      // Blanks, signs and zeros are skipped, and the first other character decides: "  -007"
      // reaches '7' and gives true, "0.5" stops at '.' and gives false, and "000" skips everything
      // and gives false.
      if (c == ' ' || c == '\t' || c == '\n' || c == '+' || c == '-' || c == '0') continue;
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
  }
  return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
  const Json value = objectForKey(key);
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
  if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
  if (value.is_string()) {
    try {
      // stoll reads a leading number, so "42abc" gives 42. Text with no number, or one out of
      // range, throws and gives 0.
      return std::stoll(value.get<std::string>());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  const Json value = objectForKey(key);
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    try {
      return std::stod(value.get<std::string>());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
  const Json value = objectForKey(key);
  if (!value.is_binary()) return std::nullopt;
  const auto& bytes = value.get_binary();
  return Data(bytes.begin(), bytes.end());
}

Json UserDefaults::dictionaryRepresentation() const {
  base::MutexLock lock(mutex_);
  loadLocked();
  return values_;
}

bool UserDefaults::setObject(const std::string& key, const Json& value) {
  if (value.is_null()) {
    removeObjectForKey(key);
    return true;
  }
  // Serialising first is a dry run: a value the format refuses returns false before anything is
  // locked or changed.
  if (!PropertyList::serialize(value, PropertyList::Format::kBinary)) return false;
  base::MutexLock lock(mutex_);
  loadLocked();
  values_[key] = value;
  // The write's outcome is left in dirty_, so this still returns true for synchronize to retry
  // later.
  saveLocked();
  return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  base::MutexLock lock(mutex_);
  loadLocked();
  // The file is written only when a key was actually removed.
  if (values_.erase(key) > 0) saveLocked();
}

bool UserDefaults::synchronize() {
  base::MutexLock lock(mutex_);
  loadLocked();
  // With nothing pending, this answers true without touching the file.
  return dirty_ ? saveLocked() : true;
}

std::filesystem::path UserDefaults::filePath() const {
  base::MutexLock lock(mutex_);
  loadLocked();
  return path_;
}

}  // namespace ns

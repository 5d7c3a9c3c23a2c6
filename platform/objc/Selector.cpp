/*
 * Interns selector names in one process-wide ordered set guarded by a mutex, so each distinct name
 * has exactly one stored string whose address selectors keep, compare and hash; name() and
 * argumentCount() read through that pointer without locking.
 */
#include "platform/objc/Selector.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <type_traits>

#include "platform/base/Mutex.h"

namespace objc {
namespace {

static_assert(sizeof(Selector) == 8 && std::is_trivially_copyable_v<Selector>);

// Node-based, so the interned strings never move.
std::set<std::string, std::less<>>& names() {
  static std::set<std::string, std::less<>> table;
  return table;
}

base::Mutex& namesMutex() {
  static base::Mutex mutex;
  return mutex;
}

}  // namespace

Selector::Selector(std::string_view name) {
  // The empty name takes no lock and leaves name_ null.
  if (name.empty()) return;
  base::MutexLock lock(namesMutex());
  auto it = names().find(name);
  if (it == names().end()) it = names().emplace(name).first;
  name_ = &*it;
}

const std::string& Selector::name() const {
  static const std::string empty;
  return name_ ? *name_ : empty;
}

std::size_t Selector::argumentCount() const {
  if (!name_) return 0;
  // "setValue:forKey:" has two colons and so two arguments.
  return static_cast<std::size_t>(std::count(name_->begin(), name_->end(), ':'));
}

}  // namespace objc

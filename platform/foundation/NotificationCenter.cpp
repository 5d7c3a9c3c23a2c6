/*
 * Each registration is a shared Entry kept in entries_, in registration order, under the mutex.
 * post copies the matching entries out under the lock and calls them after releasing it, so
 * callbacks can re-enter the centre. removeWhere moves matching entries out and flags each as
 * removed; a post already under way checks that flag before each call. Ids come from a counter
 * starting at 1, so a default Token (id 0) matches no entry.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

#include "platform/base/ProcessState.h"

namespace ns {

// Shared so that a post may still hold an entry after it is removed. `removed` is atomic because
// posts read it without the mutex.
struct NotificationCenter::Entry {
  std::uint64_t id = 0;
  std::string name;
  bool filtersObject = false;
  std::weak_ptr<void> object;
  Callback callback;
  const void* observer = nullptr;
  std::atomic<bool> removed{false};

  // An empty name matches every name. With an object filter, the notification's object must share
  // the filter's control block, tested with owner_before in both directions; this still works
  // after the weak_ptr has expired.
  bool matches(const Notification& notification) const {
    if (!name.empty() && name != notification.name) return false;
    if (!filtersObject) return true;
    // Same control block: the same object, even after the filter's object has gone.
    if (!notification.object) return false;
    return !object.owner_before(notification.object) && !notification.object.owner_before(object);
  }
};

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: objects that other statics free at exit still unregister.
  static NotificationCenter* const instance = new NotificationCenter();
  static const bool registered = [] {
    base::ProcessState::addResetHook("ns::NotificationCenter", [] { instance->reset(); });
    return true;
  }();
  (void)registered;
  return *instance;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name,
                                                          std::weak_ptr<void> object,
                                                          Callback callback, const void* observer) {
  auto entry = std::make_shared<Entry>();
  entry->name = std::move(name);
  entry->filtersObject = true;
  entry->object = std::move(object);
  entry->callback = std::move(callback);
  entry->observer = observer;
  base::MutexLock lock(mutex_);
  // The id is taken under the lock, so concurrent adds get distinct ids and entries_ stays in the
  // order the ids were given.
  entry->id = nextId_++;
  entries_.push_back(entry);
  return Token{entry->id};
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Callback callback,
                                                          const void* observer) {
  auto entry = std::make_shared<Entry>();
  entry->name = std::move(name);
  entry->callback = std::move(callback);
  entry->observer = observer;
  base::MutexLock lock(mutex_);
  entry->id = nextId_++;
  entries_.push_back(entry);
  return Token{entry->id};
}

void NotificationCenter::removeObserver(Token token) {
  removeWhere([&](const Entry& entry) { return entry.id == token.id; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
  // A null observer matches nothing, so registrations made without one can be removed only by
  // token.
  if (!observer) return;
  removeWhere([&](const Entry& entry) {
    return entry.observer == observer && (name.empty() || entry.name == name);
  });
}

void NotificationCenter::removeWhere(const std::function<bool(const Entry&)>& predicate) {
  std::vector<std::shared_ptr<Entry>> removed;
  {
    base::MutexLock lock(mutex_);
    // stable_partition keeps the survivors in registration order and moves the matches to the
    // tail, where they are flagged, moved out and then erased.
    auto split = std::stable_partition(
        entries_.begin(), entries_.end(),
        [&](const std::shared_ptr<Entry>& entry) { return !predicate(*entry); });
    for (auto it = split; it != entries_.end(); ++it) {
      (*it)->removed = true;
      removed.push_back(std::move(*it));
    }
    entries_.erase(split, entries_.end());
  }
  // Callbacks die outside the lock: what they own may remove observers in turn.
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<void> object,
                              Json userInfo) {
  post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Entry>> matching;
  {
    base::MutexLock lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry->matches(notification)) matching.push_back(entry);
    }
  }
  // Called outside the lock so that callbacks may post, add and remove.
  for (const auto& entry : matching) {
    // For example, if A's callback removes B during a post, B is still in `matching` but its flag
    // is set, so B is not called.
    if (!entry->removed) entry->callback(notification);
  }
}

// Removes every registration; the process reset hook calls it.
void NotificationCenter::reset() {
  removeWhere([](const Entry&) { return true; });
}

}  // namespace ns

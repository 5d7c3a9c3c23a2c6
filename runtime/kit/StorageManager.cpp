/*
 * Keeps one shared Storage per domain in a process-wide map guarded by its own mutex. Activation
 * creates entries on demand, lookup never creates them, and serialisation goes through lookup, so
 * a domain that was never activated reports nothing pending. A process reset empties the map
 * without serialising anything.
 */
#include "runtime/kit/StorageManager.h"

#include <map>
#include <mutex>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "runtime/kit/Storage.h"

namespace {

struct Storages {
  base::Mutex mutex;
  std::map<std::string, std::shared_ptr<omvi::kit::Storage>> byDomain;
};

Storages& storages() {
  static Storages instance;
  // The static initialiser registers the reset hook exactly once, on the first call to storages().
  static const bool registered = [] {
    // A fresh process: pending items are dropped unwritten, as a killed app's would be.
    base::ProcessState::addResetHook("StorageManager", [] {
      // Declared before the lock, so the swapped-out storages are destroyed after the lock is
      // released and their destructors run without the manager's mutex held.
      std::map<std::string, std::shared_ptr<omvi::kit::Storage>> dropped;
      base::MutexLock lock(instance.mutex);
      dropped.swap(instance.byDomain);
    });
    return true;
  }();
  (void)registered;
  return instance;
}

}  // namespace

std::shared_ptr<omvi::kit::Storage> StorageManager::activeStorageWithDomain(
    const std::string& domain) {
  auto& all = storages();
  base::MutexLock lock(all.mutex);
  // operator[] inserts an empty pointer for a new domain, which the next line fills; later calls
  // for the same domain return that same object.
  auto& storage = all.byDomain[domain];
  if (!storage) storage = std::make_shared<omvi::kit::Storage>(domain);
  return storage;
}

std::shared_ptr<omvi::kit::Storage> StorageManager::storageWithDomain(const std::string& domain) {
  auto& all = storages();
  base::MutexLock lock(all.mutex);
  auto it = all.byDomain.find(domain);
  return it == all.byDomain.end() ? nullptr : it->second;
}

bool StorageManager::serializeStorageWithDomain(const std::string& domain) {
  auto storage = storageWithDomain(domain);
  return storage ? storage->serialize() : true;
}

/*
 * Keeps one process-wide current brush cache behind g_mutex. Each instance also keeps its own
 * forced entries in a map next to the base cache's storage. Lookups check the forced map first,
 * while removals and memory warnings clear both stores. share, renew and free swap the current
 * pointer, and a process reset hook drops it.
 */
#include "editor/toolkit/MZBrushCache.h"

#include "platform/base/ProcessState.h"
#include "platform/uikit/Application.h"

namespace {

base::Mutex g_mutex;
std::shared_ptr<MZBrushCache> g_current;

void installResetHook() {
  static std::once_flag once;
  // The hook is registered once, on the first share or renew. After a reset, the next share makes
  // a new instance.
  std::call_once(once, [] {
    base::ProcessState::addResetHook("MZBrushCache", [] {
      base::MutexLock lock(g_mutex);
      g_current.reset();
    });
  });
}

}  // namespace

MZBrushCache::MZBrushCache() {
  setName("BrushCache");
  // The observer lives no longer than the cache (removed in the destructor).
  observer_ = ns::NotificationCenter::defaultCenter().addObserver(
      ui::kApplicationDidReceiveMemoryWarningNotification,
      [this](const ns::Notification&) { removeAllObjects(); }, this);
}

MZBrushCache::~MZBrushCache() { ns::NotificationCenter::defaultCenter().removeObserver(observer_); }

std::shared_ptr<MZBrushCache> MZBrushCache::share() {
  installResetHook();
  base::MutexLock lock(g_mutex);
  if (!g_current) g_current = std::make_shared<MZBrushCache>();
  return g_current;
}

std::shared_ptr<MZBrushCache> MZBrushCache::renew() {
  installResetHook();
  // The instance is built before the lock is taken, so its constructor's observer registration
  // runs outside g_mutex. Holders of the previous instance keep it alive.
  auto fresh = std::make_shared<MZBrushCache>();
  base::MutexLock lock(g_mutex);
  g_current = fresh;
  return fresh;
}

void MZBrushCache::free(const std::shared_ptr<MZBrushCache>& instance) {
  if (!instance) return;
  instance->removeAllObjects();
  base::MutexLock lock(g_mutex);
  // A pointer comparison means that freeing an older instance empties it but leaves the current
  // one in place.
  if (g_current == instance) g_current.reset();
}

void MZBrushCache::setForceObject(std::any object, const std::string& key) {
  base::MutexLock lock(forceMutex_);
  // An empty std::any removes the forced entry instead of storing it.
  if (object.has_value()) {
    forceCache_[key] = std::move(object);
  } else {
    forceCache_.erase(key);
  }
}

std::any MZBrushCache::objectForKey(const std::string& key) {
  {
    base::MutexLock lock(forceMutex_);
    // A forced value wins over a base entry under the same key. The value is returned as a copy of
    // the std::any.
    if (auto it = forceCache_.find(key); it != forceCache_.end()) return it->second;
  }
  return ns::Cache::objectForKey(key);
}

void MZBrushCache::removeObjectForKey(const std::string& key) {
  {
    base::MutexLock lock(forceMutex_);
    forceCache_.erase(key);
  }
  ns::Cache::removeObjectForKey(key);
}

void MZBrushCache::removeAllObjects() {
  {
    base::MutexLock lock(forceMutex_);
    forceCache_.clear();
  }
  ns::Cache::removeAllObjects();
}

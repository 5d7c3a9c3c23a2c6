#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Cache.h"
#include "platform/foundation/NotificationCenter.h"

// The brushes' cache of pattern images and colours ("BrushCache"). Forced entries are never
// evicted by the count limit; a memory warning drops everything, forced entries included.
//
// One instance belongs to one editor at a time: an editor takes a fresh one when it is created
// (`renew`) and frees its own when it goes away; freeing an instance that is no longer the
// current one does nothing, so a closing editor cannot empty the next editor's cache. Loads keep
// the instance current when they started and store their result there. Thread-safe.
class MZBrushCache : public ns::Cache {
 public:
  MZBrushCache();
  ~MZBrushCache() override;

  // The current instance, made on first use.
  static std::shared_ptr<MZBrushCache> share();
  // A new current instance, for an editor being created.
  static std::shared_ptr<MZBrushCache> renew();
  // Empties `instance` and, while it is still the current one, drops it (the next share makes a
  // new one).
  static void free(const std::shared_ptr<MZBrushCache>& instance);

  void setForceObject(std::any object, const std::string& key);
  std::any objectForKey(const std::string& key) override;
  void removeObjectForKey(const std::string& key) override;
  void removeAllObjects() override;

  // The value under `key` as a T, or nothing.
  template <typename T>
  std::optional<T> valueForKey(const std::string& key) {
    std::any value = objectForKey(key);
    if (const T* v = std::any_cast<T>(&value)) return *v;
    return std::nullopt;
  }

 private:
  base::Mutex forceMutex_;
  std::map<std::string, std::any> forceCache_ GUARDED_BY(forceMutex_);
  ns::NotificationCenter::Token observer_ GUARDED_BY(forceMutex_);
};

#pragma once

#include <any>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/Mutex.h"

namespace ns {

// A keyed store that may drop entries on its own ("NSCache"): with a count limit above 0 it
// keeps at most that many, evicting the least recently stored or read first. Values are held as
// `std::any`; an empty value removes the key. Thread-safe.
class Cache {
 public:
  Cache() = default;
  virtual ~Cache() = default;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  std::string name() const;
  void setName(std::string name);
  std::size_t countLimit() const;
  void setCountLimit(std::size_t limit);
  std::size_t count() const;

  virtual std::any objectForKey(const std::string& key);
  virtual void setObject(std::any object, const std::string& key);
  virtual void removeObjectForKey(const std::string& key);
  virtual void removeAllObjects();

 private:
  void evict() REQUIRES(mutex_);

  mutable base::Mutex mutex_;
  std::string name_ GUARDED_BY(mutex_);
  std::size_t countLimit_ GUARDED_BY(mutex_) = 0;
  std::list<std::string> order_ GUARDED_BY(mutex_);  // least recently used first
  struct Entry {
    std::any value;
    std::list<std::string>::iterator place;
  };
  std::unordered_map<std::string, Entry> entries_ GUARDED_BY(mutex_);
};

}  // namespace ns

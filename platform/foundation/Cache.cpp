/*
 * Keeps keyed std::any values with least-recently-used eviction. entries_ maps each key to its
 * value and to its node in order_, whose front is the stalest key, so a read or write moves a key
 * to the back by splicing, without a search. Each public method works under mutex_ (the empty case
 * of setObject through removeObjectForKey). evict runs under that lock after any change that can
 * push the count over the limit.
 */
#include "platform/foundation/Cache.h"

namespace ns {

std::string Cache::name() const {
  base::MutexLock lock(mutex_);
  return name_;
}

void Cache::setName(std::string name) {
  base::MutexLock lock(mutex_);
  name_ = std::move(name);
}

std::size_t Cache::countLimit() const {
  base::MutexLock lock(mutex_);
  return countLimit_;
}

void Cache::setCountLimit(std::size_t limit) {
  base::MutexLock lock(mutex_);
  countLimit_ = limit;
  // Lowering the limit evicts at once: with keys a, b and c stored in that order and none read
  // since, setCountLimit(2) drops a.
  evict();
}

std::size_t Cache::count() const {
  base::MutexLock lock(mutex_);
  return entries_.size();
}

std::any Cache::objectForKey(const std::string& key) {
  base::MutexLock lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return {};
  // A hit counts as use: the key moves to the back of order_, so it is the last to be evicted.
  order_.splice(order_.end(), order_, it->second.place);
  return it->second.value;
}

void Cache::setObject(std::any object, const std::string& key) {
  // removeObjectForKey takes the lock itself, so this branch hands over before any lock is taken
  // here.
  if (!object.has_value()) {
    removeObjectForKey(key);
    return;
  }
  base::MutexLock lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.value = std::move(object);
    // Replacing a value also counts as use, and the count does not grow, so no eviction is needed.
    order_.splice(order_.end(), order_, it->second.place);
    return;
  }
  order_.push_back(key);
  entries_.emplace(key, Entry{std::move(object), std::prev(order_.end())});
  evict();
}

void Cache::removeObjectForKey(const std::string& key) {
  base::MutexLock lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  order_.erase(it->second.place);
  entries_.erase(it);
}

void Cache::removeAllObjects() {
  base::MutexLock lock(mutex_);
  entries_.clear();
  order_.clear();
}

void Cache::evict() {
  // A limit of 0 means no limit. The key is erased from entries_ before pop_front because
  // order_.front() is the very string that erase reads.
  while (countLimit_ > 0 && entries_.size() > countLimit_) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
}

}  // namespace ns

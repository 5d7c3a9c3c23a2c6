/*
 * Keeps responses in a map keyed by URL string under one mutex, so every call is serialized.
 * Storing a URL again replaces its response, and lookups return a copy. The shared instance is
 * made on first use and registers a process reset hook that empties it.
 */
#include "platform/foundation/URLCache.h"

#include "platform/base/ProcessState.h"

namespace ns {

URLCache& URLCache::sharedURLCache() {
  static URLCache instance;
  static const bool registered = [] {
    base::ProcessState::addResetHook("ns::URLCache", [] { instance.removeAllCachedResponses(); });
    return true;
  }();
  (void)registered;
  return instance;
}

void URLCache::storeCachedResponse(const std::string& url, CachedURLResponse response) {
  base::MutexLock lock(mutex_);
  responses_[url] = std::move(response);
}

std::optional<CachedURLResponse> URLCache::cachedResponseForURL(const std::string& url) const {
  base::MutexLock lock(mutex_);
  auto it = responses_.find(url);
  if (it == responses_.end()) return std::nullopt;
  return it->second;
}

void URLCache::removeCachedResponseForURL(const std::string& url) {
  base::MutexLock lock(mutex_);
  responses_.erase(url);
}

void URLCache::removeAllCachedResponses() {
  base::MutexLock lock(mutex_);
  responses_.clear();
}

std::size_t URLCache::currentMemoryUsage() const {
  base::MutexLock lock(mutex_);
  std::size_t bytes = 0;
  // Counts body bytes only; status and header fields are left out.
  for (const auto& [url, response] : responses_) bytes += response.data.size();
  return bytes;
}

}  // namespace ns

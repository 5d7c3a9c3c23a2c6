#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"

namespace ns {

// A response kept for a URL: status, header fields and body.
struct CachedURLResponse {
  int statusCode = 200;
  Json headerFields = Json::object();
  Data data;
};

// The app's shared URL cache, where the HTTP client keeps responses by request URL. Held in
// memory for the process. Thread-safe.
class URLCache {
 public:
  static URLCache& sharedURLCache();

  void storeCachedResponse(const std::string& url, CachedURLResponse response);
  std::optional<CachedURLResponse> cachedResponseForURL(const std::string& url) const;
  void removeCachedResponseForURL(const std::string& url);
  void removeAllCachedResponses();
  // Bytes of the bodies held.
  std::size_t currentMemoryUsage() const;

 private:
  URLCache() = default;

  mutable base::Mutex mutex_;
  std::map<std::string, CachedURLResponse> responses_ GUARDED_BY(mutex_);
};

}  // namespace ns

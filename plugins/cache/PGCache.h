#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "runtime/core/PGPlugin.h"

class PGMethod;

// The "Cache" feature: pages clear the app's web caches (cookies, cached responses, the caches
// folder) and measure the caches folder. `clear:` works on the calling thread; `calculate:`
// measures on a global queue and answers from the main queue.
class PGCache : public PGPlugin {
 public:
  // Registers the class and its page operations in the object registry.
  static void registerClass();
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  // [0] callback id: success "sucess" once everything is cleared.
  void clear(const std::shared_ptr<PGMethod>& command);
  // [0] callback id: success with the caches folder's size in bytes (64-bit).
  void calculate(const std::shared_ptr<PGMethod>& command);

  // The caches folder ("Library/Caches"), found on first use and kept.
  std::string getCacheFile();

 private:
  base::Mutex mutex_;
  std::string _cacheFileName GUARDED_BY(mutex_);
};

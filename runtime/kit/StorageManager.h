#pragma once

#include <memory>
#include <string>

namespace omvi::kit {
class Storage;
}  // namespace omvi::kit

// The runtime's key-value storage: one omvi::kit::Storage per domain (an app id, possibly empty),
// made on activation and kept for the process. Class methods only. Thread-safe.
class StorageManager {
 public:
  // The domain's storage, made when it does not exist yet.
  static std::shared_ptr<omvi::kit::Storage> activeStorageWithDomain(const std::string& domain);
  // The domain's storage once activated; nullptr before.
  static std::shared_ptr<omvi::kit::Storage> storageWithDomain(const std::string& domain);
  // Writes the domain's pending (non-persistent) items to its database; true when nothing
  // remains pending (also for a domain without storage).
  static bool serializeStorageWithDomain(const std::string& domain);
};

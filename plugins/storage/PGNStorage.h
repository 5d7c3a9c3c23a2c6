#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/JsonFwd.h"
#include "platform/objc/Object.h"
#include "runtime/core/PGPlugin.h"

class PGMethod;
namespace omvi::kit {
class Storage;
}  // namespace omvi::kit

// The "Storage" feature: web-storage-like text items for pages, one store per app (its id is the
// domain) in the runtime's storage engine, in the app's data folder. Every set a page makes is
// persistent before it is answered. At start the two legacy storage files are imported, each at
// most once and never over a value pages wrote since. Operations run on the thread the runtime
// calls them on and answer before they return.
class PGNStorage : public PGPlugin {
 public:
  static constexpr const char* kLegacyPlistName = "storage.plist";
  static constexpr const char* kLegacyArchiveName = "egarotsn";
  // The key the legacy archive was enciphered with, unless the app's Info.plist names another
  // under kAESKeyInfoKey.
  static constexpr const char* kDefaultAESKey = "kqvtmzbwyrhxplfa";
  static constexpr const char* kAESKeyInfoKey = "PGNStorageLegacyAESKey";

  // Registers the class and its page operations in the object registry.
  static void registerClass();

  std::string domain() const;

  // Synchronous operations: the answer text, nil for none.
  objc::Id getItem(const std::shared_ptr<PGMethod>& command);
  objc::Id setItem(const std::shared_ptr<PGMethod>& command);
  objc::Id removeItem(const std::shared_ptr<PGMethod>& command);
  objc::Id clear(const std::shared_ptr<PGMethod>& command);
  objc::Id key(const std::shared_ptr<PGMethod>& command);
  objc::Id getLength(const std::shared_ptr<PGMethod>& command);
  objc::Id getAllKeys(const std::shared_ptr<PGMethod>& command);
  // Asynchronous operations: argument 0 is the callback id.
  void getItemAsync(const std::shared_ptr<PGMethod>& command);
  void setItemAsync(const std::shared_ptr<PGMethod>& command);
  void removeItemAsync(const std::shared_ptr<PGMethod>& command);
  void clearAsync(const std::shared_ptr<PGMethod>& command);
  void getAllKeysAsync(const std::shared_ptr<PGMethod>& command);
  // Argument 0 names an inner method ("JSNStorage_<name>:"), argument 1 is its argument array.
  objc::Id SyncexecMethod(const std::shared_ptr<PGMethod>& command);

  // Inner methods: the argument array in, the answer text out.
  std::string JSNStorage_getLength(const Json& arguments);
  std::string JSNStorage_getItem(const Json& arguments);
  std::string JSNStorage_getItemAsync(const Json& arguments);
  std::string JSNStorage_setItem(const Json& arguments);
  std::string JSNStorage_setItemAsync(const Json& arguments);
  std::string JSNStorage_removeItem(const Json& arguments);
  std::string JSNStorage_removeItemASync(const Json& arguments);
  std::string JSNStorage_clear(const Json& arguments);
  std::string JSNStorage_key(const Json& arguments);

  // The asynchronous operations' callback comes first; the others answer synchronously.
  std::optional<std::size_t> callbackArgumentIndex(const std::string& operation) const override;

  void onAppStarted(const Json& options) override;
  void onAppClose() override;
  void onAppEnterBackground() override {}

  std::shared_ptr<omvi::kit::Storage> getStorage() const;
  // The legacy archive's path; empty without an app.
  std::string getStorageFilePath() const;
  std::string getAESKey() const;
  void migrateStorage();

 private:
  std::string dataPath() const;
  std::string setItemAnswer(const Json& key, const Json& value);
  std::string removeItemAnswer(const Json& key);
  void importPlist(omvi::kit::Storage& storage, const std::string& path);
  void importArchive(omvi::kit::Storage& storage, const std::string& path);

  mutable base::Mutex mutex_;
  std::string domain_ GUARDED_BY(mutex_);
};

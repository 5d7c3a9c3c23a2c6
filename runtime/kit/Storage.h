#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/objc/Object.h"

struct sqlite3;
struct sqlite3_stmt;

namespace omvi::kit {

// The key-value store of one domain (an app): text keys to text values in insertion order, kept
// in the SQLite database "storage.db" (mode 0600, WAL) in the root path; several domains may
// share one database. A persistent set is committed before it returns, so an answer given after it
// survives the process being killed. A non-persistent set is held in memory until serialize()
// writes it (the engine does at app close); reads see it at once. Keys and values only ever reach
// SQL as bound parameters. Without a root path nothing persists and only non-persistent items
// exist. Thread-safe: every call holds the store's lock.
class Storage : public objc::Object {
 public:
  using GetCallback = std::function<void(const std::optional<std::string>& value)>;
  using DoneCallback = std::function<void(bool ok)>;
  static constexpr const char* kDatabaseFileName = "storage.db";

  explicit Storage(std::string domain);
  ~Storage() override;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  const std::string& domain() const { return domain_; }
  // Opens (creating) the database in `rootPath`, a folder created when missing; false when it
  // cannot be opened. Items not yet serialised stay pending. The same path again does nothing.
  bool setRootPath(const std::string& rootPath);
  std::string rootPath() const;

  // The value, or nothing when the key has none (or the database cannot be read). A callback is
  // called with the same answer before the call returns.
  std::optional<std::string> getItem(const std::string& key, const GetCallback& callback = nullptr);
  // Non-persistent: held until serialize(). Always true.
  bool setItem(const std::string& key, const std::string& value,
               const DoneCallback& callback = nullptr);
  // Committed before it returns; false when it could not be (no root path, a database error).
  bool setItemPersistent(const std::string& key, const std::string& value,
                         const DoneCallback& callback = nullptr);
  // Removes the key from both the pending and the stored items; false on a database error.
  bool removeItem(const std::string& key, const DoneCallback& callback = nullptr);
  // Removes every item of the domain; false on a database error.
  bool clear();
  // Every key in insertion order (a set over an existing key keeps its place); nothing on a
  // database error.
  std::optional<std::vector<std::string>> getAllKeys();
  // The number of items; 0 on a database error.
  std::int64_t length();
  // Writes the pending items to the database in one transaction; true when nothing remains
  // pending.
  bool serialize();

  // A one-time import (legacy data): in one transaction, unless an import named `name` was
  // recorded for the domain already, stores every entry whose key holds no value yet (stored or
  // pending) and records the import. kAlreadyImported changes nothing; kFailed rolls back.
  enum class ImportResult { kImported, kAlreadyImported, kFailed };
  ImportResult importItems(const std::string& name,
                           const std::vector<std::pair<std::string, std::string>>& items);
  bool wasImported(const std::string& name);

 private:
  class Statement;
  struct Pending {
    std::uint64_t order;
    std::string value;
  };

  bool openLocked(const std::string& rootPath) REQUIRES(mutex_);
  void closeLocked() REQUIRES(mutex_);
  sqlite3_stmt* statementLocked(int which) REQUIRES(mutex_);
  bool execLocked(const char* sql) REQUIRES(mutex_);
  bool storedHasKeyLocked(const std::string& key) REQUIRES(mutex_);
  bool upsertLocked(const std::string& key, const std::string& value) REQUIRES(mutex_);

  const std::string domain_;
  mutable base::Mutex mutex_;
  std::string rootPath_ GUARDED_BY(mutex_);
  sqlite3* db_ GUARDED_BY(mutex_) = nullptr;
  std::vector<sqlite3_stmt*> statements_ GUARDED_BY(mutex_);
  std::map<std::string, Pending> pending_ GUARDED_BY(mutex_);
  std::uint64_t nextOrder_ GUARDED_BY(mutex_) = 0;
};

}  // namespace omvi::kit

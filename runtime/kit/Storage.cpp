/*
 * A per-domain key-value store kept in an SQLite database under a root folder, with an in-memory
 * layer of pending writes on top. setItem only records the value in pending_ together with an
 * insertion order, and serialize() writes all pending entries in one transaction.
 * setItemPersistent and removeItem go straight to the database. Reads merge both layers: pending
 * values win, and key lists and counts include pending keys not yet stored. Every public call
 * takes the one mutex, the Locked helpers expect it held, and queries reuse prepared statements
 * indexed by StatementId.
 */
#include "runtime/kit/Storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace {

// These values index kStatementSql and statements_, and kStatementCount sizes both, so it must
// stay last.
enum StatementId {
  kGet,
  kUpsert,
  kInsertIfAbsent,
  kRemove,
  kClear,
  kKeys,
  kCount,
  kHasKey,
  kWasImported,
  kRecordImport,
  kStatementCount,
};

// ?1 is always the domain.
constexpr const char* kStatementSql[kStatementCount] = {
    "SELECT value FROM items WHERE domain = ?1 AND key = ?2",
    ("INSERT INTO items(domain, key, value) VALUES(?1, ?2, ?3) "
     "ON CONFLICT(domain, key) DO UPDATE SET value = excluded.value"),
    "INSERT OR IGNORE INTO items(domain, key, value) VALUES(?1, ?2, ?3)",
    "DELETE FROM items WHERE domain = ?1 AND key = ?2",
    "DELETE FROM items WHERE domain = ?1",
    "SELECT key FROM items WHERE domain = ?1 ORDER BY id",
    "SELECT COUNT(*) FROM items WHERE domain = ?1",
    "SELECT 1 FROM items WHERE domain = ?1 AND key = ?2",
    "SELECT 1 FROM imports WHERE domain = ?1 AND name = ?2",
    "INSERT OR IGNORE INTO imports(domain, name) VALUES(?1, ?2)",
};

// The row id keeps insertion order: an update in place keeps it, a new key gets a larger one.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS items("
    "  id INTEGER PRIMARY KEY,"
    "  domain TEXT NOT NULL,"
    "  key TEXT NOT NULL,"
    "  value TEXT NOT NULL,"
    "  UNIQUE(domain, key));"
    "CREATE TABLE IF NOT EXISTS imports("
    "  domain TEXT NOT NULL,"
    "  name TEXT NOT NULL,"
    "  PRIMARY KEY(domain, name));";

}  // namespace

// One use of a prepared statement: binds, steps, reads, and leaves it reset for the next use.
class omvi::kit::Storage::Statement {
 public:
  // Binds the domain as ?1, which every statement in kStatementSql uses. A null statement, as when
  // the database is closed, makes every call a no-op and makes step() report SQLITE_MISUSE.
  Statement(sqlite3_stmt* statement, const std::string& domain) : statement_(statement) {
    if (statement_) bind(1, domain);
  }
  // Resets and unbinds on scope exit, so the shared prepared statement is ready for its next use
  // and no longer refers to the bound strings.
  ~Statement() {
    if (statement_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return statement_ != nullptr; }
  void bind(int index, const std::string& text) {
    if (!statement_) return;
    // SQLITE_STATIC binds without copying, so the bound strings must outlive this Statement; here
    // they are the member domain or the caller's arguments.
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  int step() { return statement_ ? sqlite3_step(statement_) : SQLITE_MISUSE; }
  // Runs a statement that returns no rows.
  bool run() { return step() == SQLITE_DONE; }
  std::string text(int column) const {
    // Read as a blob so the bytes come back exactly as stored; a NULL column gives an empty
    // string.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_;
};

omvi::kit::Storage::Storage(std::string domain) : domain_(std::move(domain)) {}

omvi::kit::Storage::~Storage() {
  base::MutexLock lock(mutex_);
  closeLocked();
}

bool omvi::kit::Storage::setRootPath(const std::string& rootPath) {
  base::MutexLock lock(mutex_);
  // Reopening the root that is already open is skipped. Any other path closes the store first, and
  // an empty path leaves it closed.
  if (db_ && rootPath == rootPath_) return true;
  closeLocked();
  rootPath_ = rootPath;
  return openLocked(rootPath);
}

std::string omvi::kit::Storage::rootPath() const {
  base::MutexLock lock(mutex_);
  return rootPath_;
}

bool omvi::kit::Storage::openLocked(const std::string& rootPath) {
  if (rootPath.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(rootPath, ec);
  const std::string path = (std::filesystem::path(rootPath) / kDatabaseFileName).string();
  // Made (or narrowed) to owner-only before SQLite opens it; its WAL and shared-memory files take
  // the database file's mode.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  ::close(fd);
  // The file already exists from the open above, so no create flag is passed. NOMUTEX means the
  // connection does no locking of its own; mutex_ serialises all use.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    closeLocked();
    return false;
  }
  // Waits up to five seconds for another connection's lock before a call fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  // WAL with NORMAL sync: a commit is in the log file before the call returns, so it outlives a
  // crash or kill of the process; only a power loss may drop the last commits, never corrupt.
  if (!execLocked("PRAGMA journal_mode=WAL") || !execLocked("PRAGMA synchronous=NORMAL") ||
      !execLocked(kSchema)) {
    closeLocked();
    return false;
  }
  // Each statement is prepared once and kept. Any failure closes everything, so db_ and
  // statements_ are set up either completely or not at all.
  statements_.assign(kStatementCount, nullptr);
  for (int i = 0; i < kStatementCount; ++i) {
    if (sqlite3_prepare_v3(db_, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i],
                           nullptr) != SQLITE_OK) {
      closeLocked();
      return false;
    }
  }
  return true;
}

void omvi::kit::Storage::closeLocked() {
  // sqlite3_finalize accepts null entries, so a half-prepared set closes the same way as a full
  // one.
  for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

sqlite3_stmt* omvi::kit::Storage::statementLocked(int which) {
  // Returns null when the database is closed, which turns the caller's Statement into a no-op.
  return db_ ? statements_[static_cast<std::size_t>(which)] : nullptr;
}

bool omvi::kit::Storage::execLocked(const char* sql) {
  return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool omvi::kit::Storage::storedHasKeyLocked(const std::string& key) {
  Statement statement(statementLocked(kHasKey), domain_);
  if (!statement.valid()) return false;
  statement.bind(2, key);
  return statement.step() == SQLITE_ROW;
}

bool omvi::kit::Storage::upsertLocked(const std::string& key, const std::string& value) {
  Statement statement(statementLocked(kUpsert), domain_);
  if (!statement.valid()) return false;
  statement.bind(2, key);
  statement.bind(3, value);
  return statement.run();
}

std::optional<std::string> omvi::kit::Storage::getItem(const std::string& key,
                                                       const GetCallback& callback) {
  std::optional<std::string> value;
  {
    base::MutexLock lock(mutex_);
    // A pending value shadows the stored one, so a read sees a setItem at once, before
    // serialize().
    if (auto it = pending_.find(key); it != pending_.end()) {
      value = it->second.value;
    } else {
      Statement statement(statementLocked(kGet), domain_);
      if (statement.valid()) {
        statement.bind(2, key);
        if (statement.step() == SQLITE_ROW) value = statement.text(0);
      }
    }
  }
  // The callback runs after the lock is released, so it may call back into the store.
  if (callback) callback(value);
  return value;
}

bool omvi::kit::Storage::setItem(const std::string& key, const std::string& value,
                                 const DoneCallback& callback) {
  {
    base::MutexLock lock(mutex_);
    // A new key takes the next order number. An existing pending key keeps its order and only
    // takes the new value, so serialize() and getAllKeys keep first-write order.
    auto [it, inserted] = pending_.try_emplace(key, Pending{nextOrder_, value});
    if (inserted) {
      ++nextOrder_;
    } else {
      it->second.value = value;
    }
  }
  if (callback) callback(true);
  return true;
}

bool omvi::kit::Storage::setItemPersistent(const std::string& key, const std::string& value,
                                           const DoneCallback& callback) {
  bool ok = false;
  {
    base::MutexLock lock(mutex_);
    ok = upsertLocked(key, value);
    // The key is dropped from pending only after the write succeeds, so a failed write leaves the
    // pending value visible.
    if (ok) pending_.erase(key);
  }
  if (callback) callback(ok);
  return ok;
}

bool omvi::kit::Storage::removeItem(const std::string& key, const DoneCallback& callback) {
  bool ok = true;
  {
    base::MutexLock lock(mutex_);
    pending_.erase(key);
    // With the database closed, only the pending entry goes, and the call still reports success.
    if (db_) {
      Statement statement(statementLocked(kRemove), domain_);
      statement.bind(2, key);
      ok = statement.run();
    }
  }
  if (callback) callback(ok);
  return ok;
}

bool omvi::kit::Storage::clear() {
  base::MutexLock lock(mutex_);
  pending_.clear();
  if (!db_) return true;
  Statement statement(statementLocked(kClear), domain_);
  return statement.run();
}

std::optional<std::vector<std::string>> omvi::kit::Storage::getAllKeys() {
  base::MutexLock lock(mutex_);
  std::vector<std::string> keys;
  if (db_) {
    Statement statement(statementLocked(kKeys), domain_);
    int rc;
    while ((rc = statement.step()) == SQLITE_ROW) keys.push_back(statement.text(0));
    // A step error partway through gives nullopt rather than a partial list.
    if (rc != SQLITE_DONE) return std::nullopt;
  }
  // Pending keys not yet stored follow the stored ones, in pending order. Stored a and b (by row
  // id) plus pending b then c give a, b, c.
  if (!pending_.empty()) {
    std::vector<std::pair<std::uint64_t, const std::string*>> fresh;
    const std::unordered_set<std::string> stored(keys.begin(), keys.end());
    for (const auto& [key, entry] : pending_) {
      if (!stored.contains(key)) fresh.emplace_back(entry.order, &key);
    }
    std::sort(fresh.begin(), fresh.end());
    for (const auto& [order, key] : fresh) keys.push_back(*key);
  }
  return keys;
}

std::int64_t omvi::kit::Storage::length() {
  base::MutexLock lock(mutex_);
  std::int64_t count = 0;
  if (db_) {
    Statement statement(statementLocked(kCount), domain_);
    // A failed count answers 0, even when there are pending entries.
    if (statement.step() != SQLITE_ROW) return 0;
    count = statement.integer(0);
  }
  for (const auto& [key, entry] : pending_) {
    // Pending keys already in the database are counted once. Two stored keys, plus pending b
    // (already stored) and c (new), give 3.
    if (!storedHasKeyLocked(key)) ++count;
  }
  return count;
}

bool omvi::kit::Storage::serialize() {
  base::MutexLock lock(mutex_);
  if (pending_.empty()) return true;
  // IMMEDIATE takes the write lock at once, and the batch either commits whole or not at all.
  if (!execLocked("BEGIN IMMEDIATE")) return false;
  std::vector<std::pair<std::uint64_t, const std::string*>> ordered;
  for (const auto& [key, entry] : pending_) ordered.emplace_back(entry.order, &key);
  std::sort(ordered.begin(), ordered.end());
  for (const auto& [order, key] : ordered) {
    // Any failed upsert rolls the whole batch back and keeps pending_ for a later try.
    if (!upsertLocked(*key, pending_.at(*key).value)) {
      execLocked("ROLLBACK");
      return false;
    }
  }
  if (!execLocked("COMMIT")) {
    execLocked("ROLLBACK");
    return false;
  }
  // Cleared only after COMMIT succeeds, so reads still see pending values if the commit failed.
  pending_.clear();
  return true;
}

omvi::kit::Storage::ImportResult omvi::kit::Storage::importItems(
    const std::string& name, const std::vector<std::pair<std::string, std::string>>& items) {
  base::MutexLock lock(mutex_);
  // The name check, the inserts and the import record form one transaction, so an import is
  // recorded only together with its items.
  if (!execLocked("BEGIN IMMEDIATE")) return ImportResult::kFailed;
  auto fail = [this]() REQUIRES(mutex_) {
    execLocked("ROLLBACK");
    return ImportResult::kFailed;
  };
  {
    Statement check(statementLocked(kWasImported), domain_);
    check.bind(2, name);
    const int rc = check.step();
    // A name that is already recorded imports nothing and reports kAlreadyImported.
    if (rc == SQLITE_ROW) {
      execLocked("ROLLBACK");
      return ImportResult::kAlreadyImported;
    }
    if (rc != SQLITE_DONE) return fail();
  }
  for (const auto& [key, value] : items) {
    // What pages wrote since (even not yet serialised) wins over old data.
    if (pending_.contains(key)) continue;
    // INSERT OR IGNORE means a key already in the database keeps its stored value.
    Statement insert(statementLocked(kInsertIfAbsent), domain_);
    insert.bind(2, key);
    insert.bind(3, value);
    if (!insert.run()) return fail();
  }
  {
    Statement record(statementLocked(kRecordImport), domain_);
    record.bind(2, name);
    if (!record.run()) return fail();
  }
  if (!execLocked("COMMIT")) return fail();
  return ImportResult::kImported;
}

// A closed database answers false.
bool omvi::kit::Storage::wasImported(const std::string& name) {
  base::MutexLock lock(mutex_);
  Statement check(statementLocked(kWasImported), domain_);
  if (!check.valid()) return false;
  check.bind(2, name);
  return check.step() == SQLITE_ROW;
}

// SQLite's functions as trampolines into the library, opened when the first database is.
#include <sqlite3.h>

#include <string>

#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

// X(return type, name, (parameters), (arguments), result when SQLite cannot be loaded)
#define OMVI_SQLITE_FUNCTIONS(X)                                                                   \
  X(int, sqlite3_open, (const char* path, sqlite3** db), (path, db),                               \
    (*db = nullptr, SQLITE_CANTOPEN))                                                              \
  X(int, sqlite3_open_v2, (const char* path, sqlite3** db, int flags, const char* vfs),            \
    (path, db, flags, vfs), (*db = nullptr, SQLITE_CANTOPEN))                                      \
  X(int, sqlite3_close, (sqlite3 * db), (db), SQLITE_OK)                                           \
  X(int, sqlite3_close_v2, (sqlite3 * db), (db), SQLITE_OK)                                        \
  X(const char*, sqlite3_errmsg, (sqlite3 * db), (db), "SQLite is not available")                  \
  X(int, sqlite3_busy_timeout, (sqlite3 * db, int ms), (db, ms), SQLITE_MISUSE)                    \
  X(int, sqlite3_exec,                                                                             \
    (sqlite3 * db, const char* sql, int (*callback)(void*, int, char**, char**), void* data,       \
     char** error),                                                                                \
    (db, sql, callback, data, error), SQLITE_MISUSE)                                               \
  X(int, sqlite3_prepare_v2,                                                                       \
    (sqlite3 * db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail),       \
    (db, sql, bytes, statement, tail), (*statement = nullptr, SQLITE_MISUSE))                      \
  X(int, sqlite3_prepare_v3,                                                                       \
    (sqlite3 * db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,       \
     const char** tail),                                                                           \
    (db, sql, bytes, flags, statement, tail), (*statement = nullptr, SQLITE_MISUSE))               \
  X(int, sqlite3_bind_double, (sqlite3_stmt * statement, int index, double value),                 \
    (statement, index, value), SQLITE_MISUSE)                                                      \
  X(int, sqlite3_bind_int64, (sqlite3_stmt * statement, int index, sqlite3_int64 value),           \
    (statement, index, value), SQLITE_MISUSE)                                                      \
  X(int, sqlite3_bind_text,                                                                        \
    (sqlite3_stmt * statement, int index, const char* text, int bytes, void (*release)(void*)),    \
    (statement, index, text, bytes, release), SQLITE_MISUSE)                                       \
  X(int, sqlite3_bind_text64,                                                                      \
    (sqlite3_stmt * statement, int index, const char* text, sqlite3_uint64 bytes,                  \
     void (*release)(void*), unsigned char encoding),                                              \
    (statement, index, text, bytes, release, encoding), SQLITE_MISUSE)                             \
  X(int, sqlite3_clear_bindings, (sqlite3_stmt * statement), (statement), SQLITE_MISUSE)           \
  X(int, sqlite3_step, (sqlite3_stmt * statement), (statement), SQLITE_MISUSE)                     \
  X(int, sqlite3_reset, (sqlite3_stmt * statement), (statement), SQLITE_MISUSE)                    \
  X(int, sqlite3_finalize, (sqlite3_stmt * statement), (statement), SQLITE_OK)                     \
  X(const void*, sqlite3_column_blob, (sqlite3_stmt * statement, int column), (statement, column), \
    nullptr)                                                                                       \
  X(int, sqlite3_column_bytes, (sqlite3_stmt * statement, int column), (statement, column), 0)     \
  X(double, sqlite3_column_double, (sqlite3_stmt * statement, int column), (statement, column),    \
    0.0)                                                                                           \
  X(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * statement, int column),                   \
    (statement, column), 0)                                                                        \
  X(const unsigned char*, sqlite3_column_text, (sqlite3_stmt * statement, int column),             \
    (statement, column), nullptr)                                                                  \
  X(sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3 * db), (db), 0)

namespace {

// Enumerator n and kFunctionNames[n] come from the same X line, so the enumerator is the slot
// openLibraries fills for that name, and kFunctionCount is the size both arrays must share.
enum FunctionIndex { OMVI_SQLITE_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
constexpr const char* kFunctionNames[] = {OMVI_SQLITE_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

// Loads SQLite on the first call into any trampoline below, not only sqlite3_open, and returns the
// filled table or null. The result holds for the rest of the process, so a missing library is
// reported once and never retried.
void* const* loadedFunctions() {
  // A local static's initialiser runs once even under concurrent first calls from several threads,
  // so two connections opened at the same moment cannot both run the loader.
  static void* const* const loaded = []() -> void* const* {
    static void* slots[kFunctionCount];
    // sqlite3.h names no soname; SQLite 3's.
    const std::string sonames[] = {"libsqlite3.so.0"};
    // Only libsqlite3.so.0 is tried; if it cannot be opened or lacks any listed function, null is
    // returned and the partly filled slots are never handed out.
    return medialibs::openLibraries("SQLite", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  // Null means the library or one of its functions was missing; every trampoline then returns the
  // fallback from the list's last column.
  return loaded;
}

}  // namespace

// A fallback is an expression evaluated inside the trampoline with the parameters in scope, so
// sqlite3_open can set *db = nullptr before yielding SQLITE_CANTOPEN, and the prepare functions
// null *statement. Traced: sqlite3_open(path, &db) returns SQLITE_CANTOPEN with db null,
// sqlite3_errmsg(db) gives "SQLite is not available", and sqlite3_close(db) gives SQLITE_OK, as
// SQLite itself does for a null handle. So an open, report, close sequence completes without the
// library, and the other calls give SQLITE_MISUSE or a zero or null column value.
OMVI_SQLITE_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)

// Storage throughput: setItem and getItem through the plug-in, as a page calls them, beside the
// same statements on the sqlite3 library directly with the same durability settings (WAL,
// synchronous NORMAL, one commit per set).
//
//   bench_storage --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/Clock.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/Json.h"
#include "plugins/storage/Registration.h"
#include "runtime/kit/Storage.h"
#include "testing/PluginHarness.h"

namespace {

namespace fs = std::filesystem;

// Number of keys written before each get benchmark; reads then cycle over them with i %
// kPreloaded, so every read asks for a row that exists.
constexpr int kPreloaded = 1000;
// The stored value is 100 characters, and the get benchmarks check result lengths against it.
const std::string kValue(100, 'v');

// Each benchmark gets its own empty folder, such as <temp>/omvi-bench-<pid>/plugin-set. Any folder
// left from an earlier run in the same process is deleted first, so storage always starts empty.
fs::path freshHome(const std::string& name) {
  const fs::path home =
      fs::temp_directory_path() / ("omvi-bench-" + std::to_string(::getpid())) / name;
  fs::remove_all(home);
  fs::create_directories(home);
  return home;
}

// A running app with the storage plug-in, in its own sandbox.
class App {
 public:
  explicit App(const std::string& name) : home_(freshHome(name)) {
    base::ProcessState::setHomeDirectory(home_);
    base::Clock::useManual();
    base::ProcessState::resetAll();
    harness_ = std::make_unique<omvi::testing::PluginHarness>();
    plugins::storage::registerClasses();
  }
  // Teardown runs in the reverse order of setup: the harness is released before process state is
  // reset and the sandbox folder is deleted.
  ~App() {
    harness_.reset();
    base::ProcessState::resetAll();
    fs::remove_all(home_);
  }
  // Runs the action synchronously on the "Storage" service through the harness. The benchmarks
  // judge success only by the result's syncText.
  omvi::core::ExecResult call(const std::string& action, const Json& args) {
    return harness_->execSync("Storage", action, args);
  }

 private:
  fs::path home_;
  std::unique_ptr<omvi::testing::PluginHarness> harness_;
};

// The same table, statements and settings as the storage engine, on sqlite3 itself.
class Direct {
 public:
  explicit Direct(const std::string& name) : home_(freshHome(name)) {
    // Uses the storage engine's database file name inside the fresh folder, so the file is laid
    // out as the plug-in's would be.
    const std::string path = (home_ / omvi::kit::Storage::kDatabaseFileName).string();
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_,
                 "CREATE TABLE items(id INTEGER PRIMARY KEY, domain TEXT NOT NULL, key TEXT NOT "
                 "NULL, value TEXT NOT NULL, UNIQUE(domain, key))",
                 nullptr, nullptr, nullptr);
    // This is an upsert keyed on (domain, key). A key that comes round again updates its value
    // instead of failing the UNIQUE constraint. With no explicit transaction, each step is its own
    // commit.
    sqlite3_prepare_v2(db_,
                       "INSERT INTO items(domain, key, value) VALUES(?1, ?2, ?3) "
                       "ON CONFLICT(domain, key) DO UPDATE SET value = excluded.value",
                       -1, &set_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT value FROM items WHERE domain = ?1 AND key = ?2", -1, &get_,
                       nullptr);
  }
  ~Direct() {
    sqlite3_finalize(set_);
    sqlite3_finalize(get_);
    sqlite3_close(db_);
    fs::remove_all(home_);
  }
  bool set(const std::string& key, const std::string& value) {
    // SQLITE_STATIC tells sqlite3 not to copy the text. That works here because key and value
    // outlive the step, which runs inside this call.
    sqlite3_bind_text(set_, 1, "omviapp", -1, SQLITE_STATIC);
    sqlite3_bind_text(set_, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(set_, 3, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    // Only SQLITE_DONE counts as success. The reset lets the prepared statement run again on the
    // next call.
    const bool ok = sqlite3_step(set_) == SQLITE_DONE;
    sqlite3_reset(set_);
    return ok;
  }
  std::string get(const std::string& key) {
    sqlite3_bind_text(get_, 1, "omviapp", -1, SQLITE_STATIC);
    sqlite3_bind_text(get_, 2, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    std::string value;
    // A missing key leaves the result empty, which the get benchmark's length check reports as a
    // failure.
    if (sqlite3_step(get_) == SQLITE_ROW) {
      value.assign(static_cast<const char*>(sqlite3_column_blob(get_, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(get_, 0)));
    }
    sqlite3_reset(get_);
    return value;
  }

 private:
  fs::path home_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
};

// Keys cycle through 10000 names: the first 10000 iterations insert rows, and later ones update
// existing rows.
void BM_PluginSetItem(benchmark::State& state) {
  App app("plugin-set");
  long i = 0;
  for (auto _ : state) {
    auto result = app.call("setItem", {"key" + std::to_string(i++ % 10000), kValue});
    if (result.syncText != "true") state.SkipWithError("setItem failed");
  }
  // Reports the iteration count as items, so the output shows operations per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PluginSetItem);

void BM_DirectSqliteSetItem(benchmark::State& state) {
  Direct direct("direct-set");
  long i = 0;
  for (auto _ : state) {
    if (!direct.set("key" + std::to_string(i++ % 10000), kValue)) {
      state.SkipWithError("insert failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectSqliteSetItem);

void BM_PluginGetItem(benchmark::State& state) {
  App app("plugin-get");
  // Preloading happens before the timing loop, so it is not measured.
  for (int i = 0; i < kPreloaded; ++i) app.call("setItem", {"key" + std::to_string(i), kValue});
  long i = 0;
  for (auto _ : state) {
    auto result = app.call("getItem", {"key" + std::to_string(i++ % kPreloaded)});
    // Expects the returned text to be exactly 7 characters longer than the stored value, which is
    // 107 for the 100-character kValue. A missing syncText also counts as a failure.
    if (!result.syncText || result.syncText->size() != kValue.size() + 7) {
      state.SkipWithError("getItem failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PluginGetItem);

void BM_DirectSqliteGetItem(benchmark::State& state) {
  Direct direct("direct-get");
  for (int i = 0; i < kPreloaded; ++i) direct.set("key" + std::to_string(i), kValue);
  long i = 0;
  for (auto _ : state) {
    // The direct read returns the raw stored text, so its length must equal kValue's 100.
    if (direct.get("key" + std::to_string(i++ % kPreloaded)).size() != kValue.size()) {
      state.SkipWithError("select failed");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectSqliteGetItem);

}  // namespace

BENCHMARK_MAIN();

/*
 * Tests Storage, a per-domain key-value store kept in a database file under a root path.
 * setItemPersistent writes through at once, while setItem keeps values pending in memory until
 * serialize, and reads, keys and length combine both kinds. The cases cover reopening, key order,
 * clearing, domains sharing one file, unusual bytes, a large batch, running without a root,
 * one-time imports, threads, and a process killed after a persistent set was answered.
 */
#include "runtime/kit/Storage.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OwnProcess.h"
#include "tests/support/TestSandbox.h"

namespace {

using Keys = std::vector<std::string>;

std::string root() { return (omvi::testing::sandbox() / "data").string(); }

// Each call builds a fresh Storage on the same root, so a reopen in a test reads only what an
// earlier object made durable.
std::shared_ptr<omvi::kit::Storage> openStorage(const std::string& domain = "app") {
  auto storage = std::make_shared<omvi::kit::Storage>(domain);
  EXPECT_TRUE(storage->setRootPath(root()));
  return storage;
}

TEST(StorageTest, PersistentItemsOutliveTheStorageObject) {
  {
    auto storage = openStorage();
    EXPECT_TRUE(storage->setItemPersistent("a", "1"));
    EXPECT_TRUE(storage->setItemPersistent("b", "2"));
    EXPECT_TRUE(storage->setItemPersistent("a", "3"));
    EXPECT_TRUE(storage->removeItem("b"));
    // The write-ahead log holds the same data: owner-only too.
    struct stat wal {};
    // The write-ahead log sits beside the database under the same name plus "-wal", and it is
    // checked while the writing object is still alive.
    const auto walPath = std::filesystem::path(root()) /
                         (std::string(omvi::kit::Storage::kDatabaseFileName) + "-wal");
    ASSERT_EQ(::stat(walPath.c_str(), &wal), 0);
    EXPECT_EQ(wal.st_mode & 0777, 0600u);
  }
  auto reopened = openStorage();
  EXPECT_EQ(reopened->getItem("a"), "3");
  EXPECT_FALSE(reopened->getItem("b").has_value());
  EXPECT_EQ(reopened->length(), 1);
  const auto path = std::filesystem::path(root()) / omvi::kit::Storage::kDatabaseFileName;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(StorageTest, NonPersistentItemsAreReadAtOnceAndKeptOnlyOnceSerialised) {
  {
    auto storage = openStorage();
    // A pending value is visible at once to the same object, but it is dropped with that object
    // because serialize is never called.
    storage->setItem("gone", "x");
    EXPECT_EQ(storage->getItem("gone"), "x");
    EXPECT_EQ(storage->length(), 1);
  }
  {
    auto storage = openStorage();
    EXPECT_FALSE(storage->getItem("gone").has_value());
    storage->setItem("kept", "y");
    std::optional<std::string> seen;
    // The callback form has delivered its value by the time getItem returns, since seen is checked
    // right after the call.
    storage->getItem("kept", [&](const std::optional<std::string>& value) { seen = value; });
    EXPECT_EQ(seen, "y");
    EXPECT_TRUE(storage->serialize());
  }
  EXPECT_EQ(openStorage()->getItem("kept"), "y");
}

TEST(StorageTest, KeysKeepInsertionOrderAcrossStoredAndPendingItems) {
  auto storage = openStorage();
  storage->setItemPersistent("z", "1");
  storage->setItemPersistent("a", "2");
  storage->setItem("m", "pending");
  storage->setItemPersistent("k", "3");
  // A set over an existing key keeps its place, whichever kind of set.
  storage->setItemPersistent("z", "again");
  storage->setItem("a", "pending over stored");
  // Stored keys come first, in the order they were first set, then keys that are only pending: "m"
  // trails even though it was set before "k". "a" has a pending value over a stored one and stays
  // among the stored keys.
  EXPECT_EQ(storage->getAllKeys(), (Keys{"z", "a", "k", "m"}));
  EXPECT_EQ(storage->length(), 4);
  EXPECT_EQ(storage->getItem("a"), "pending over stored");
  // Removed and set again: last.
  storage->removeItem("z");
  storage->setItemPersistent("z", "back");
  // Removing "z" and setting it again moves it behind "k", still ahead of the pending-only "m".
  EXPECT_EQ(storage->getAllKeys(), (Keys{"a", "k", "z", "m"}));
  EXPECT_TRUE(storage->serialize());
  // After serialize, a fresh object reads back the same order and the pending value of "a".
  EXPECT_EQ(openStorage()->getAllKeys(), (Keys{"a", "k", "z", "m"}));
  EXPECT_EQ(openStorage()->getItem("a"), "pending over stored");
}

TEST(StorageTest, ClearAndRemoveReachPendingItemsToo) {
  auto storage = openStorage();
  storage->setItemPersistent("s", "1");
  storage->setItem("p", "2");
  storage->removeItem("p");
  // removeItem drops a pending value too, and the clear below empties both kinds, so serializing
  // afterwards leaves nothing for a fresh object.
  EXPECT_FALSE(storage->getItem("p").has_value());
  storage->setItem("q", "3");
  EXPECT_TRUE(storage->clear());
  EXPECT_EQ(storage->length(), 0);
  EXPECT_EQ(storage->getAllKeys(), Keys{});
  EXPECT_TRUE(storage->serialize());
  EXPECT_EQ(openStorage()->length(), 0);
}

TEST(StorageTest, DomainsSharingADatabaseStayApart) {
  auto one = openStorage("one");
  auto two = openStorage("two");
  auto none = openStorage("");
  one->setItemPersistent("k", "1");
  two->setItemPersistent("k", "2");
  none->setItemPersistent("k", "3");
  // All three domains share one database file. Clearing "two" removes only its items, and the
  // empty domain is kept apart from the named ones.
  EXPECT_TRUE(two->clear());
  EXPECT_EQ(one->getItem("k"), "1");
  EXPECT_FALSE(two->getItem("k").has_value());
  EXPECT_EQ(none->getItem("k"), "3");
  EXPECT_EQ(one->getAllKeys(), Keys{"k"});
}

TEST(StorageTest, TextThatLooksLikeSqlOrBinaryRoundTripsUnchanged) {
  std::string binaryLooking;
  for (int c = 1; c < 256; ++c) binaryLooking.push_back(static_cast<char>(c));
  std::string longText(1 << 20, 'x');
  // Every 997th byte of the 1 MiB text becomes one of the five quoting and wildcard characters,
  // picked by the index modulo 5.
  for (std::size_t i = 0; i < longText.size(); i += 997) longText[i] = "'\"\\%_"[i % 5];
  const std::vector<std::pair<std::string, std::string>> items = {
      {"it's", "\"quoted\" 'value'"},
      {"'); DROP TABLE items; --", "x' OR '1'='1"},
      {"%_*?", "\\\\"},
      {"", "empty key"},
      {"empty value", ""},
      {"中文キー🙂", "değer"},
      {binaryLooking, binaryLooking},
      {"long", longText},
  };
  {
    auto storage = openStorage();
    for (const auto& [key, value] : items) EXPECT_TRUE(storage->setItemPersistent(key, value));
  }
  auto storage = openStorage();
  for (const auto& [key, value] : items) {
    SCOPED_TRACE(key.substr(0, 20));
    EXPECT_EQ(storage->getItem(key), value);
  }
  EXPECT_EQ(storage->length(), static_cast<std::int64_t>(items.size()));
  auto keys = storage->getAllKeys();
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), items.size());
  // getAllKeys returns keys in the order the items were set, with the empty key included.
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ((*keys)[i], items[i].first);
}

TEST(StorageTest, AHundredThousandItemsRoundTrip) {
  constexpr int kCount = 100000;
  {
    auto storage = openStorage();
    for (int i = 0; i < kCount; ++i) {
      storage->setItem("key" + std::to_string(i), "value" + std::to_string(i));
    }
    EXPECT_TRUE(storage->serialize());
  }
  auto storage = openStorage();
  EXPECT_EQ(storage->length(), kCount);
  auto keys = storage->getAllKeys();
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), static_cast<std::size_t>(kCount));
  std::mt19937 random(7);
  for (int n = 0; n < 1000; ++n) {
    // A fixed seed of 7 makes the 1000 sampled indices the same on every run. Each sample checks
    // both the key's position and its value.
    const int i = static_cast<int>(random() % kCount);
    EXPECT_EQ((*keys)[static_cast<std::size_t>(i)], "key" + std::to_string(i));
    EXPECT_EQ(storage->getItem("key" + std::to_string(i)), "value" + std::to_string(i));
  }
}

TEST(StorageTest, WithoutARootPathNothingPersists) {
  omvi::kit::Storage storage("app");
  // With no root path set, only pending in-memory values work: persistent sets, serialize and
  // imports all fail.
  EXPECT_FALSE(storage.setItemPersistent("k", "v"));
  EXPECT_TRUE(storage.setItem("k", "v"));
  EXPECT_EQ(storage.getItem("k"), "v");
  EXPECT_EQ(storage.getAllKeys(), Keys{"k"});
  EXPECT_FALSE(storage.serialize());
  EXPECT_EQ(storage.importItems("legacy", {{"a", "b"}}), omvi::kit::Storage::ImportResult::kFailed);
  // A root that cannot be a folder.
  const auto file = omvi::testing::sandbox() / "file";
  ASSERT_TRUE(std::ofstream(file).good());
  // The root cannot be created below a regular file, so setRootPath reports failure.
  EXPECT_FALSE(storage.setRootPath((file / "sub").string()));
}

TEST(StorageTest, AnImportHappensOnceAndNeverOverwritesNewerValues) {
  auto storage = openStorage();
  storage->setItemPersistent("stored", "new");
  storage->setItem("pending", "new");
  EXPECT_FALSE(storage->wasImported("storage.plist"));
  // The import adds only keys not already present, stored or pending. So "stored" and "pending"
  // keep "new", and only "fresh" takes "old".
  EXPECT_EQ(storage->importItems("storage.plist",
                                 {{"stored", "old"}, {"pending", "old"}, {"fresh", "old"}}),
            omvi::kit::Storage::ImportResult::kImported);
  EXPECT_TRUE(storage->wasImported("storage.plist"));
  EXPECT_FALSE(storage->wasImported("egarotsn"));
  EXPECT_EQ(storage->getItem("stored"), "new");
  EXPECT_EQ(storage->getItem("pending"), "new");
  EXPECT_EQ(storage->getItem("fresh"), "old");
  storage->removeItem("fresh");
  // A second import from the same source is refused, even for a key removed since, so "fresh"
  // stays absent.
  EXPECT_EQ(storage->importItems("storage.plist", {{"fresh", "again"}}),
            omvi::kit::Storage::ImportResult::kAlreadyImported);
  EXPECT_FALSE(storage->getItem("fresh").has_value());
  // The record is durable and per domain.
  EXPECT_TRUE(openStorage()->wasImported("storage.plist"));
  EXPECT_FALSE(openStorage("other")->wasImported("storage.plist"));
}

TEST(StorageTest, ConcurrentReadersAndWritersSeeWholeValues) {
  auto storage = openStorage();
  constexpr int kThreads = 8;
  constexpr int kPerThread = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([storage, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
        // Odd indices use persistent sets and even ones pending sets, so both paths run under
        // contention. Every read right after its own set must see the full 100-byte value.
        if (i % 2) {
          storage->setItemPersistent(key, std::string(100, static_cast<char>('a' + t)));
        } else {
          storage->setItem(key, std::string(100, static_cast<char>('a' + t)));
        }
        auto value = storage->getItem(key);
        ASSERT_TRUE(value.has_value());
        ASSERT_EQ(*value, std::string(100, static_cast<char>('a' + t)));
        storage->length();
        if (i % 10 == 0) storage->getAllKeys();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Eight threads times 100 keys gives 800, and a reopen after serialize finds all 800, the
  // pending ones included.
  EXPECT_EQ(storage->length(), kThreads * kPerThread);
  EXPECT_TRUE(storage->serialize());
  EXPECT_EQ(openStorage()->length(), kThreads * kPerThread);
}

TEST(StorageTest, AnAnsweredPersistentSetSurvivesAKilledProcess) {
  // The body runs only when inProcessOfItsOwn() is true; otherwise the test returns with no
  // checks.
  if (!omvi::testing::inProcessOfItsOwn()) return;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const std::string path = root();
  // The parent must have a single thread before fork, since the child gets only the forking
  // thread.
  ASSERT_EQ(omvi::testing::threadCount(), 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    omvi::kit::Storage storage("app");
    const bool ok = storage.setRootPath(path) && storage.setItemPersistent("survivor", "yes");
    const char answer = ok ? '1' : '0';
    // The child reports whether the persistent set succeeded, then waits in pause until it is
    // killed. It therefore never runs Storage's destructor or a normal exit.
    if (::write(ready[1], &answer, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  pollfd wait{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait, 1, 30000), 1);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ASSERT_EQ(answer, '1');
  EXPECT_TRUE(WIFSIGNALED(status));
  // A value whose persistent set returned true must be readable by a new object, even though its
  // writer never shut down.
  EXPECT_EQ(openStorage()->getItem("survivor"), "yes");
}

}  // namespace

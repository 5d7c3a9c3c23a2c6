/*
 * Exercises the storage plug-in through a plugin harness in four ways: synchronous calls whose
 * answer text is compared as is, asynchronous calls answered on callback id "cb", SyncexecMethod
 * dispatch by name, and persistence across simulated process restarts. restart() destroys the
 * harness, resets process state and builds a new harness on the same sandbox, so only what reached
 * disk survives. Legacy files are written into the data folder with the fixture helpers before a
 * restart, and the tests then check what was imported and which file was deleted.
 */
#include "plugins/storage/PGNStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/ProcessState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "plugins/storage/Registration.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/kit/Storage.h"
#include "testing/PluginHarness.h"
#include "tests/plugins/storage/LegacyFixtures.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::PluginHarness;

// The message every failing asynchronous call must carry.
const Json kFailed = {{"code", -1}, {"message", "failed"}};

class PGNStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override { harness_.reset(); }

  // The harness must exist before registerClasses so the storage classes are registered for this
  // process.
  void start() {
    harness_ = std::make_unique<PluginHarness>();
    plugins::storage::registerClasses();
  }
  // A new process on the same sandbox.
  void restart() {
    harness_.reset();
    base::ProcessState::resetAll();
    start();
  }

  // Taken from the current harness, so it is valid only between start() and the next reset.
  fs::path dataFolder() const { return harness_->app()->appInfo()->dataPath(); }

  // The optional is empty when the action gives no synchronous text, which some SyncexecMethod
  // cases expect.
  std::optional<std::string> sync(const std::string& action, const Json& args) {
    auto result = harness_->execSync("Storage", action, args);
    EXPECT_TRUE(result.ok()) << action << ": " << result.errorMessage;
    return result.syncText;
  }
  // A missing answer becomes the text "no answer", which never equals ok() or failed(), so the
  // mismatch shows in the failure output.
  Json async(const std::string& action, const Json& args) {
    auto answer = harness_->call("Storage", action, args, "cb");
    if (!answer) return Json("no answer");
    return Json{{"status", answer->status()}, {"message", answer->message()}};
  }
  static Json ok(Json message) { return Json{{"status", 1}, {"message", std::move(message)}}; }
  static Json failed() { return Json{{"status", 2}, {"message", kFailed}}; }

  std::unique_ptr<PluginHarness> harness_;
};

// The plug-in, and with it the legacy import, starts with a page's first storage call.

TEST_F(PGNStorageTest, SynchronousOperationsWithRightAndWrongArgumentTypes) {
  // setItem accepts only two texts. getItem prefixes a found value with "string:" and answers
  // "null:" otherwise, so a stored "null:" reads as "string:null:". key converts its index: 1.9
  // and "1" and true all give index 1, while no argument gives 0. Index 2 is past the two items,
  // and -1, null and an object give null. Removing an unknown key still answers true.
  struct Case {
    const char* action;
    Json args;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"setItem", {"k", "v"}, "true"},
      {"setItem", {"n", 5}, "false"},
      {"setItem", {5, "v"}, "false"},
      {"setItem", {"only key"}, "false"},
      {"setItem", Json::array(), "false"},
      {"setItem", {"second", "null:"}, "true"},
      {"getItem", {"k"}, "string:v"},
      {"getItem", {"second"}, "string:null:"},
      {"getItem", {"n"}, "null:"},
      {"getItem", {5}, "null:"},
      {"getItem", Json::array(), "null:"},
      {"getLength", Json::array(), "2"},
      {"getAllKeys", Json::array(), R"(["k","second"])"},
      {"key", {0}, R"("k")"},
      {"key", Json::array(), R"("k")"},
      {"key", {1.9}, R"("second")"},
      {"key", {"1"}, R"("second")"},
      {"key", {true}, R"("second")"},
      {"key", {2}, "null"},
      {"key", {-1}, "null"},
      {"key", {nullptr}, "null"},
      {"key", {Json::object()}, "null"},
      {"removeItem", {5}, "false"},
      {"removeItem", {"k"}, "true"},
      {"removeItem", {"never set"}, "true"},
      {"getLength", Json::array(), "1"},
      {"clear", Json::array(), "true"},
      {"getLength", Json::array(), "0"},
      {"getAllKeys", Json::array(), "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.args.dump());
    EXPECT_EQ(sync(c.action, c.args), c.answer);
  }
}

TEST_F(PGNStorageTest, AsynchronousOperationsWithRightAndWrongArguments) {
  struct Case {
    const char* action;
    Json args;
    Json answer;
  };
  // Unlike setItem, setItemAsync answers success for a numeric key or value, yet getItemAsync of
  // "n" then fails. getAllKeysAsync and clearAsync need a second argument of any value, even null
  // or 0; without one they fail and nothing is cleared.
  const Case cases[] = {
      {"setItemAsync", {"cb", "k", "v"}, ok(Json::object())},
      {"setItemAsync", {"cb", "n", 5}, ok(Json::object())},
      {"setItemAsync", {"cb", 5, "v"}, ok(Json::object())},
      {"setItemAsync", {"cb", "k"}, failed()},
      {"setItemAsync", {"cb", "quoted", "null:"}, ok(Json::object())},
      {"getItemAsync", {"cb", "k"}, ok({{"data", "v"}})},
      // A stored "null:" is a value like any other.
      {"getItemAsync", {"cb", "quoted"}, ok({{"data", "null:"}})},
      {"getItemAsync", {"cb", "n"}, failed()},
      {"getItemAsync", {"cb", 5}, failed()},
      {"getItemAsync", {"cb"}, failed()},
      {"getAllKeysAsync", {"cb", nullptr}, ok({{"keys", {"k", "quoted"}}})},
      {"getAllKeysAsync", {"cb"}, failed()},
      {"removeItemAsync", {"cb", 5}, ok(Json::object())},
      {"removeItemAsync", {"cb"}, failed()},
      {"removeItemAsync", {"cb", "k"}, ok(Json::object())},
      {"getItemAsync", {"cb", "k"}, failed()},
      // Too short: answered with the error and nothing is cleared.
      {"clearAsync", {"cb"}, failed()},
      {"getAllKeysAsync", {"cb", 0}, ok({{"keys", {"quoted"}}})},
      {"clearAsync", {"cb", 0}, ok(Json::object())},
      {"getAllKeysAsync", {"cb", 0}, ok({{"keys", Json::array()}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.args.dump());
    EXPECT_EQ(async(c.action, c.args), c.answer);
  }
  // Without a callback id there is nobody to answer, but the item is stored all the same.
  EXPECT_TRUE(harness_->exec("Storage", "setItemAsync", {5, "k", "v"}).ok());
  EXPECT_EQ(sync("getItem", {"k"}), "string:v");
}

// The first element names the inner method and the second holds its arguments. Through this route
// getItemAsync gives the bare value, or "null:" when missing, and setItemAsync gives "true". Names
// not handled here, such as "getAllKeys", give no text.
TEST_F(PGNStorageTest, SyncexecMethodSendsToTheInnerMethodsByName) {
  struct Case {
    Json args;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {{"setItem", {"k", "v"}}, "true"},
      {{"getItem", {"k"}}, "string:v"},
      {{"getItemAsync", {"cb", "k"}}, "v"},
      {{"getItemAsync", {"cb", "missing"}}, "null:"},
      {{"setItemAsync", {"cb", "j", "w"}}, "true"},
      {{"getLength", Json::array()}, "2"},
      {{"key", {1}}, R"("j")"},
      // The inner method is spelt "removeItemASync"; other names answer nothing.
      {{"removeItemAsync", {"cb", "j"}}, std::nullopt},
      {{"removeItemASync", {"cb", "j"}}, "true"},
      {{"getAllKeys", Json::array()}, std::nullopt},
      // Without an argument array the inner method runs with nil.
      {{"getItem", "not an array"}, "null:"},
      {{5, {"k"}}, std::nullopt},
      {{"getItem"}, "null:"},
      {{"getLength"}, "1"},
      {{"clear"}, "true"},
      {{"getLength", Json::array()}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(sync("SyncexecMethod", c.args), c.answer);
  }
}

TEST_F(PGNStorageTest, QuotesBinaryLookingAndLongTextRoundTrip) {
  // Every code point from U+0000 to U+00FF, control characters included: a text read back as a
  // C string would end at its first byte.
  std::string binaryLooking;
  // UTF-8 of U+0000..U+00FF: one byte below 0x80, two above, e.g. U+00E9 becomes 0xC3 0xA9. That
  // makes 128 + 2·128 = 384 bytes, and it starts with a NUL byte.
  for (char32_t c = 0; c < 0x100; ++c) {
    if (c < 0x80) {
      binaryLooking.push_back(static_cast<char>(c));
    } else {
      binaryLooking.push_back(static_cast<char>(0xC0 | (c >> 6)));
      binaryLooking.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  // A 1 MiB value of 'q', next to SQL-looking keys and values, all stored and then read back from
  // disk after the restart.
  const std::string longText(1 << 20, 'q');
  const std::vector<std::pair<std::string, std::string>> items = {
      {"it's \"quoted\"", "'; DROP TABLE items; --"},
      {"x' OR '1'='1", "\\\"'"},
      {binaryLooking, binaryLooking},
      {"long", longText},
  };
  for (const auto& [key, value] : items) EXPECT_EQ(sync("setItem", {key, value}), "true");
  restart();
  for (const auto& [key, value] : items) {
    // Only the first 16 bytes of the key go into the trace, because keys may be long or binary.
    SCOPED_TRACE(key.substr(0, 16));
    EXPECT_EQ(sync("getItem", {key}), "string:" + value);
    EXPECT_EQ(async("getItemAsync", {"cb", key}), ok({{"data", value}}));
  }
  EXPECT_EQ(sync("getLength", Json::array()), "4");
}

TEST_F(PGNStorageTest, AHundredThousandItemsRoundTrip) {
  constexpr int kCount = 100000;
  // ASSERT stops at the first failed write instead of reporting up to 100000 failures.
  for (int i = 0; i < kCount; ++i) {
    const std::string key = "item" + std::to_string(i);
    auto answer = harness_->execSync("Storage", "setItem", {key, "value of " + key});
    ASSERT_EQ(answer.syncText, "true") << key;
  }
  restart();
  EXPECT_EQ(sync("getLength", Json::array()), std::to_string(kCount));
  // A spot check at every 997th index (0, 997, 1994 …). key(i) must give "item" + i, so the
  // insertion order survives the restart.
  for (int i = 0; i < kCount; i += 997) {
    const std::string key = "item" + std::to_string(i);
    EXPECT_EQ(sync("getItem", {key}), "string:value of " + key);
    EXPECT_EQ(sync("key", {i}), Json(key).dump());
  }
}

// "pending" is written straight to the plug-in's storage object rather than through a page call.
// Releasing the plug-in and restarting must still persist it, and getAllKeys keeps insertion
// order.
TEST_F(PGNStorageTest, ItemsOutliveTheProcessAndPendingOnesAreWrittenAtAppClose) {
  EXPECT_EQ(sync("setItem", {"persistent", "1"}), "true");
  auto plugin = harness_->plugin<PGNStorage>("Storage");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->domain(), "omviapp");
  plugin->getStorage()->setItem("pending", "2");
  plugin.reset();
  restart();
  EXPECT_EQ(sync("getItem", {"persistent"}), "string:1");
  EXPECT_EQ(sync("getItem", {"pending"}), "string:2");
  EXPECT_EQ(sync("getAllKeys", Json::array()), R"(["persistent","pending"])");
}

// Only text values are imported; the number 7 is dropped. The property list file is deleted
// afterwards.
TEST_F(PGNStorageTest, TheLegacyPropertyListImportsItsTextEntriesAndGoes) {
  omvi::testing::writeLegacyPlist(dataFolder(), {{"text", "kept"}, {"number", 7}},
                                  ns::PropertyList::Format::kXml);
  restart();
  EXPECT_EQ(sync("getItem", {"text"}), "string:kept");
  EXPECT_EQ(sync("getItem", {"number"}), "null:");
  EXPECT_EQ(sync("getLength", Json::array()), "1");
  EXPECT_FALSE(fs::exists(dataFolder() / "storage.plist"));
}

// A binary property list is read the same way; the boolean is dropped as a non-text value.
TEST_F(PGNStorageTest, TheLegacyPropertyListMayBeBinary) {
  omvi::testing::writeLegacyPlist(dataFolder(), {{"text", "kept"}, {"flag", true}},
                                  ns::PropertyList::Format::kBinary);
  restart();
  EXPECT_EQ(sync("getAllKeys", Json::array()), R"(["text"])");
  EXPECT_FALSE(fs::exists(dataFolder() / "storage.plist"));
}

// The archive is deciphered with the default key and unarchived; the numeric entry is dropped and
// the archive file deleted.
TEST_F(PGNStorageTest, TheLegacyArchiveIsDecipheredUnarchivedAndImported) {
  omvi::testing::writeLegacyArchive(dataFolder(),
                                    {{"token", "abc"}, {"quote", "it's \"x\""}, {"n", 1}});
  restart();
  EXPECT_EQ(sync("getItem", {"token"}), "string:abc");
  EXPECT_EQ(sync("getItem", {"quote"}), "string:it's \"x\"");
  EXPECT_EQ(sync("getLength", Json::array()), "2");
  EXPECT_FALSE(fs::exists(dataFolder() / "egarotsn"));
}

// After the restart, a second Storage is opened straight on the folder while the harness still
// runs, with no app close in between. Finding "migrated" there shows the import wrote the items to
// disk as it ran.
TEST_F(PGNStorageTest, MigratedItemsArePersistentBeforeTheAppCloses) {
  omvi::testing::writeLegacyPlist(dataFolder(), {{"migrated", "yes"}});
  harness_.reset();
  base::ProcessState::resetAll();
  start();
  EXPECT_EQ(sync("getItem", {"migrated"}), "string:yes");
  // Killed: no app close, nothing serialised.
  const fs::path folder = dataFolder();
  base::ProcessState::resetAll();
  auto reopened = std::make_shared<omvi::kit::Storage>("omviapp");
  ASSERT_TRUE(reopened->setRootPath(folder.string()));
  EXPECT_EQ(reopened->getItem("migrated"), "yes");
}

// Only the property list is imported at the first start, so "shared" keeps its value from there
// and the archive file stays. At the second start the archive is imported without overwriting
// "shared" or the page-written "b", and is then deleted.
TEST_F(PGNStorageTest, BothLegacyFilesImportOneAtEachStartWithoutOverwriting) {
  omvi::testing::writeLegacyPlist(dataFolder(), {{"shared", "from plist"}, {"a", "1"}});
  omvi::testing::writeLegacyArchive(dataFolder(), {{"shared", "from archive"}, {"b", "2"}});
  restart();
  EXPECT_EQ(sync("getAllKeys", Json::array()), R"(["shared","a"])");
  EXPECT_FALSE(fs::exists(dataFolder() / "storage.plist"));
  EXPECT_TRUE(fs::exists(dataFolder() / "egarotsn"));
  // A page writes before the archive is read at the next start.
  EXPECT_EQ(sync("setItem", {"b", "page"}), "true");
  restart();
  EXPECT_EQ(sync("getItem", {"shared"}), "string:from plist");
  EXPECT_FALSE(fs::exists(dataFolder() / "egarotsn"));
  EXPECT_EQ(sync("getItem", {"b"}), "string:page");
}

// After an import and a removal, a file with the same contents written again is deleted at the
// next start without bringing the removed key back; the same is checked for the archive.
TEST_F(PGNStorageTest, ALegacyFileIsImportedAtMostOnce) {
  omvi::testing::writeLegacyPlist(dataFolder(), {{"k", "old"}});
  restart();
  EXPECT_EQ(sync("removeItem", {"k"}), "true");
  // The same file again, as if deleting it had failed: deleted without importing.
  omvi::testing::writeLegacyPlist(dataFolder(), {{"k", "old"}});
  restart();
  EXPECT_EQ(sync("getItem", {"k"}), "null:");
  EXPECT_FALSE(fs::exists(dataFolder() / "storage.plist"));
  // The same holds for the archive.
  omvi::testing::writeLegacyArchive(dataFolder(), {{"j", "old"}});
  restart();
  EXPECT_EQ(sync("removeItem", {"j"}), "true");
  omvi::testing::writeLegacyArchive(dataFolder(), {{"j", "old"}});
  restart();
  EXPECT_EQ(sync("getItem", {"j"}), "null:");
  EXPECT_FALSE(fs::exists(dataFolder() / "egarotsn"));
}

TEST_F(PGNStorageTest, UnreadableLegacyDataIsDroppedButAReadErrorKeepsTheFile) {
  struct Case {
    const char* name;
    const char* file;
    ns::Data bytes;
  };
  // Each of these files holds no importable data, whether it fails to parse or to decipher or is
  // not a dictionary or archive. Each must be deleted with nothing imported.
  const Case dropped[] = {
      {"not a property list", "storage.plist", ns::dataFromString("garbage")},
      {"not a dictionary", "storage.plist",
       *ns::PropertyList::serialize(Json{"a", "b"}, ns::PropertyList::Format::kXml)},
      {"not whole blocks", "egarotsn", ns::dataFromString("0123456789")},
      {"wrong key", "egarotsn",
       omvi::testing::encipherAES128ECB(
           omvi::testing::KeyedArchiveBuilder::archive(Json{{"k", "v"}}), "aaaaaaaaaaaaaaaa")},
      {"not an archive", "egarotsn",
       omvi::testing::encipherAES128ECB(ns::dataFromString("plain text"),
                                        omvi::testing::kLegacyAESKey)},
  };
  for (const auto& c : dropped) {
    SCOPED_TRACE(c.name);
    omvi::testing::writeBytes(dataFolder() / c.file, c.bytes);
    restart();
    EXPECT_EQ(sync("getLength", Json::array()), "0");
    EXPECT_FALSE(fs::exists(dataFolder() / c.file));
  }
  // A file that cannot be read (here a folder in its place) stays for the next start.
  fs::create_directories(dataFolder() / "egarotsn");
  restart();
  EXPECT_EQ(sync("getLength", Json::array()), "0");
  EXPECT_TRUE(fs::exists(dataFolder() / "egarotsn"));
}

// Without an app setting the plug-in uses the same default key as the fixtures. With
// PGNStorageLegacyAESKey in the main bundle's Info.plist, an archive enciphered under that key
// imports after the restart.
TEST_F(PGNStorageTest, TheArchiveKeyComesFromTheAppSettingsWhenGiven) {
  auto plugin = harness_->plugin<PGNStorage>("Storage");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->getAESKey(), "kqvtmzbwyrhxplfa");
  plugin.reset();
  const fs::path bundle = ns::Bundle::mainBundle()->bundlePath();
  fs::create_directories(bundle);
  ASSERT_TRUE(ns::PropertyList::writeFile(Json{{"PGNStorageLegacyAESKey", "zzzzyyyyxxxxwwww"}},
                                          bundle / "Info.plist", ns::PropertyList::Format::kXml)
                  .ok());
  omvi::testing::writeLegacyArchive(dataFolder(), {{"k", "v"}}, "zzzzyyyyxxxxwwww");
  restart();
  EXPECT_EQ(sync("getItem", {"k"}), "string:v");
}

}  // namespace

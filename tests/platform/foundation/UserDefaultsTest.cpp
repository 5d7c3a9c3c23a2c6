#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "platform/base/ProcessState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestSandbox.h"

namespace {

using ns::UserDefaults;

// What a restart does to the defaults: the memory copy is gone, the file stays.
void restart() { base::ProcessState::resetAll(); }

void useBundleIdentifier(const std::string& identifier) {
  const auto bundle = omvi::testing::sandbox() / "Test.app";
  std::filesystem::create_directories(bundle);
  ASSERT_TRUE(ns::PropertyList::writeFile(Json{{"CFBundleIdentifier", identifier}},
                                          bundle / "Info.plist", ns::PropertyList::Format::kXml)
                  .ok());
  ns::Bundle::setMainBundlePath(bundle);
}

TEST(UserDefaultsTest, ValuesSurviveARestart) {
  useBundleIdentifier("com.example.omvi");
  auto& defaults = UserDefaults::standard();
  EXPECT_TRUE(defaults.setObject("kFWLogCurrentFileNameKey", "fw0.log"));
  EXPECT_TRUE(defaults.setObject("count", 3));
  EXPECT_TRUE(defaults.setObject("flag", true));
  EXPECT_TRUE(defaults.setObject("ratio", 1.5));
  EXPECT_TRUE(defaults.setObject("blob", Json::binary({1, 2, 3})));
  EXPECT_TRUE(defaults.setObject("nested", Json{{"list", {1, "a"}}}));
  EXPECT_EQ(defaults.filePath(),
            omvi::testing::sandbox() / "Library/Preferences/com.example.omvi.plist");

  restart();
  useBundleIdentifier("com.example.omvi");
  auto& again = UserDefaults::standard();
  EXPECT_EQ(again.stringForKey("kFWLogCurrentFileNameKey"), "fw0.log");
  EXPECT_EQ(again.integerForKey("count"), 3);
  EXPECT_TRUE(again.boolForKey("flag"));
  EXPECT_DOUBLE_EQ(again.doubleForKey("ratio"), 1.5);
  EXPECT_EQ(again.dataForKey("blob"), (ns::Data{1, 2, 3}));
  EXPECT_EQ(again.objectForKey("nested"), (Json{{"list", {1, "a"}}}));
}

TEST(UserDefaultsTest, RemovalAndNullAreStoredToo) {
  auto& defaults = UserDefaults::standard();
  defaults.setObject("a", "1");
  defaults.setObject("b", "2");
  defaults.removeObjectForKey("a");
  defaults.setObject("b", nullptr);
  restart();
  EXPECT_TRUE(UserDefaults::standard().objectForKey("a").is_null());
  EXPECT_TRUE(UserDefaults::standard().objectForKey("b").is_null());
  EXPECT_EQ(UserDefaults::standard().dictionaryRepresentation(), Json::object());
}

TEST(UserDefaultsTest, RefusesValuesThatAreNotPropertyLists) {
  auto& defaults = UserDefaults::standard();
  defaults.setObject("good", 1);
  EXPECT_FALSE(defaults.setObject("bad", Json::array({1, nullptr})));
  EXPECT_TRUE(defaults.objectForKey("bad").is_null());
  EXPECT_EQ(defaults.integerForKey("good"), 1);
}

TEST(UserDefaultsTest, TypedGettersConvertLikeTheDevice) {
  auto& defaults = UserDefaults::standard();
  defaults.setObject("yes", "YES");
  defaults.setObject("no", "no");
  defaults.setObject("digits", "42");
  defaults.setObject("number", 7);
  EXPECT_TRUE(defaults.boolForKey("yes"));
  EXPECT_FALSE(defaults.boolForKey("no"));
  EXPECT_TRUE(defaults.boolForKey("digits"));
  EXPECT_FALSE(defaults.boolForKey("missing"));
  EXPECT_EQ(defaults.integerForKey("digits"), 42);
  EXPECT_EQ(defaults.stringForKey("number"), "7");
  EXPECT_FALSE(defaults.stringForKey("missing").has_value());
  EXPECT_FALSE(defaults.dataForKey("digits").has_value());
}

TEST(UserDefaultsTest, ReadsAnXmlFileWrittenByHand) {
  ASSERT_TRUE(ns::PropertyList::writeFile(Json{{"greeting", "hi"}},
                                          ns::preferencesDirectory() / "omvi.app.plist",
                                          ns::PropertyList::Format::kXml)
                  .ok());
  EXPECT_EQ(UserDefaults::standard().stringForKey("greeting"), "hi");
}

TEST(UserDefaultsTest, AFailedSaveKeepsTheOldFileWholeAndSynchronizeRetries) {
  auto& defaults = UserDefaults::standard();
  defaults.setObject("small", "kept");
  const auto path = defaults.filePath();
  const auto before = ns::FileManager::readData(path);
  ASSERT_TRUE(before.ok());

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  limit.rlim_cur = before->size() + 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  defaults.setObject("large", std::string(4096, 'x'));
  const bool synchronized = defaults.synchronize();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);

  EXPECT_FALSE(synchronized);
  EXPECT_EQ(*ns::FileManager::readData(path), *before);
  EXPECT_EQ(ns::FileManager::contentsOfDirectory(path.parent_path())->size(), 1u);
  // The value is still there in memory, and the next synchronize writes it.
  EXPECT_EQ(defaults.stringForKey("large")->size(), 4096u);
  EXPECT_TRUE(defaults.synchronize());
  restart();
  EXPECT_EQ(UserDefaults::standard().stringForKey("large")->size(), 4096u);
  EXPECT_EQ(UserDefaults::standard().stringForKey("small"), "kept");
}

}  // namespace

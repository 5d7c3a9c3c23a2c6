/*
 * Tests the Cache plugin through an in-process plugin harness. Each test writes files into the
 * caches or documents folder, calls the calculate or clear action, and checks the answer and what
 * is left on disk. The fixture builds a fresh harness before registering the plugin classes and
 * drops it after each test. call() sends the action with 'cb' as its argument and reads back the
 * answer given under that same id.
 */
#include "plugins/cache/PGCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/HTTPCookie.h"
#include "platform/foundation/HTTPCookieStorage.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/URLCache.h"
#include "plugins/cache/Registration.h"
#include "testing/PluginHarness.h"

namespace {

namespace fs = std::filesystem;

// Missing parent folders are created first, then exactly `size` bytes of 'x' are written in binary
// mode, so the file's length is `size`.
void writeFile(const fs::path& path, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

class PGCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<omvi::testing::PluginHarness>();
    plugins::cache::registerClasses();
  }
  void TearDown() override { harness_.reset(); }

  // The id is passed both as the action's only argument and as the id to read the answer from.
  std::optional<omvi::testing::CallbackAnswer> call(const std::string& action) {
    return harness_->call("Cache", action, {"cb"}, "cb");
  }

  std::unique_ptr<omvi::testing::PluginHarness> harness_;
};

TEST_F(PGCacheTest, CalculateAnswersTheCachesFolderSizeInBytes) {
  const fs::path caches = ns::cachesDirectory();
  writeFile(caches / "a.bin", 1000);
  writeFile(caches / "deep" / "er" / "b.bin", 234);
  // Outside the caches folder: not counted, also not through a link.
  writeFile(ns::documentsDirectory() / "big.bin", 5000);
  fs::create_symlink(ns::documentsDirectory(), caches / "link");
  auto answer = call("calculate");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status(), 1);
  // 1000 + 234 = 1234: the nested file counts, but the 5000-byte file reached through the link
  // does not.
  EXPECT_EQ(answer->message(), 1234);
}

TEST_F(PGCacheTest, CalculateDoesNotWrapAboveTwoGibibytes) {
  const fs::path big = ns::cachesDirectory() / "sparse.bin";
  std::ofstream(big).close();
  // Sparse: the size counts without the disk space.
  fs::resize_file(big, 5'000'000'000ULL);
  auto answer = call("calculate");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->message().get<std::int64_t>(), 5'000'000'000LL);
}

TEST_F(PGCacheTest, ClearEmptiesCookiesCachedResponsesAndTheCachesFolder) {
  const auto site = *ns::Url::urlWithString("http://host.test/");
  auto& cookies = ns::HTTPCookieStorage::sharedHTTPCookieStorage();
  // One cookie has Max-Age and one has none, so both a lasting cookie and a session cookie must be
  // removed.
  cookies.setCookies(ns::HTTPCookie::cookiesWithSetCookieHeader("a=1; Max-Age=600", site), site,
                     std::nullopt);
  cookies.setCookies(ns::HTTPCookie::cookiesWithSetCookieHeader("b=2", site), site, std::nullopt);
  ns::URLCache::sharedURLCache().storeCachedResponse("http://host.test/x", {});
  writeFile(ns::cachesDirectory() / "web" / "page.bin", 4096);
  writeFile(ns::documentsDirectory() / "keep.txt", 10);

  auto answer = call("clear");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status(), 1);
  EXPECT_EQ(answer->message(), "sucess");
  EXPECT_TRUE(cookies.cookies().empty());
  EXPECT_FALSE(ns::URLCache::sharedURLCache().cachedResponseForURL("http://host.test/x"));
  // The caches folder stays, now empty, while the file in documents is untouched.
  EXPECT_TRUE(fs::is_directory(ns::cachesDirectory()));
  EXPECT_TRUE(fs::is_empty(ns::cachesDirectory()));
  EXPECT_TRUE(fs::exists(ns::documentsDirectory() / "keep.txt"));
  auto size = call("calculate");
  ASSERT_TRUE(size.has_value());
  // A size measured after clearing must come back as 0 bytes.
  EXPECT_EQ(size->message(), 0);
}

TEST_F(PGCacheTest, WithoutACallbackIdNothingIsAnswered) {
  writeFile(ns::cachesDirectory() / "a.bin", 10);
  // The first call has no arguments at all, and the second has a number where a string id would
  // go; neither call fails.
  EXPECT_TRUE(harness_->exec("Cache", "calculate", Json::array()).ok());
  EXPECT_TRUE(harness_->exec("Cache", "clear", {5}).ok());
  harness_->drain();
  EXPECT_TRUE(harness_->answers().empty());
  // Clearing does not need anyone to answer.
  EXPECT_TRUE(fs::is_empty(ns::cachesDirectory()));
}

}  // namespace

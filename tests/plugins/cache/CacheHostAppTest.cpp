// The cache feature end to end: hostapp measures and clears the caches folder of its data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// Hostapp runs against a sandbox data folder. Calculate answers under 'size', the script waits for
// that answer, and only then does clear answer under 'cleared'.
TEST(CacheHostAppTest, CalculateThenClearTheCachesFolder) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path caches = data / "Library" / "Caches";
  fs::create_directories(caches / "web");
  // The 300000-byte file sits one folder down, so the size must come from a recursive walk and
  // clear must remove subfolders.
  std::ofstream(caches / "web" / "page.bin") << std::string(300000, 'x');
  auto run = (omvi::testing::exec("Cache", "calculate", {"size"}) + omvi::testing::waitFor("size") +
              omvi::testing::exec("Cache", "clear", {"cleared"}))
                 .play({.data = data, .manualClock = false});
  ASSERT_EQ(run.status, 0) << run.errors;
  auto callbacks = run.callbacks();
  EXPECT_EQ(callbacks["size"]["status"], 1);
  // At least, not equal, because this test fixes only the lower bound.
  EXPECT_GE(callbacks["size"]["message"].get<std::int64_t>(), 300000);
  EXPECT_EQ(callbacks["cleared"]["status"], 1);
  EXPECT_EQ(callbacks["cleared"]["message"], "sucess");
  // Clearing keeps the Caches folder itself and removes what is inside it.
  EXPECT_TRUE(fs::is_directory(caches));
  EXPECT_FALSE(fs::exists(caches / "web"));
}

}  // namespace

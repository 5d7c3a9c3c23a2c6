#include "platform/foundation/PathUtilities.h"

#include <gtest/gtest.h>

#include "tests/support/TestSandbox.h"

namespace {

TEST(PathUtilitiesTest, SandboxFoldersLieInTheHomeFolderAndExistOnceAskedFor) {
  const auto home = omvi::testing::sandbox();
  EXPECT_EQ(ns::homeDirectory(), home);
  const std::pair<std::filesystem::path, std::filesystem::path> cases[] = {
      {ns::documentsDirectory(), home / "Documents"},
      {ns::libraryDirectory(), home / "Library"},
      {ns::cachesDirectory(), home / "Library/Caches"},
      {ns::preferencesDirectory(), home / "Library/Preferences"},
      {ns::temporaryDirectory(), home / "tmp"},
  };
  for (const auto& [folder, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
}

}  // namespace

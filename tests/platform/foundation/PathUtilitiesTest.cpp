#include "platform/foundation/PathUtilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

TEST(PathUtilitiesTest, ContainmentComparesWholeResolvedComponents) {
  namespace fs = std::filesystem;
  const fs::path root = omvi::testing::sandbox() / "root";
  const fs::path outside = omvi::testing::sandbox() / "outside";
  fs::create_directories(root / "in");
  fs::create_directories(outside);
  fs::create_directory_symlink(root / "in", root / "inner-link");
  fs::create_directory_symlink(outside, root / "outer-link");
  fs::create_directory_symlink(root, omvi::testing::sandbox() / "root-link");
  struct Case {
    fs::path path;
    bool inside;
    bool strictlyInside;
    bool asWritten;  // without resolving links
  };
  const Case cases[] = {
      {root / "in" / "a.txt", true, true, true},
      {root / "new" / "deeper" / "b.txt", true, true, true},
      {root, true, false, true},
      {root.string() + "/", true, false, true},
      {root / "in" / "..", true, false, true},
      {root / ".." / "outside", false, false, false},
      {root / "in" / ".." / ".." / "root" / "x", true, true, true},
      {root.string() + "2/a.txt", false, false, false},
      {root.string() + "-old", false, false, false},
      {root / "inner-link" / "a.txt", true, true, true},
      {root / "outer-link" / "a.txt", false, false, true},
      {root / "outer-link", false, false, true},
      {omvi::testing::sandbox() / "root-link" / "a.txt", true, true, false},
      {omvi::testing::sandbox(), false, false, false},
      {fs::path(), false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ns::isPathWithin(c.path, root, ns::EqualPath::kInside), c.inside);
    EXPECT_EQ(ns::isPathWithin(c.path, root, ns::EqualPath::kOutside), c.strictlyInside);
    EXPECT_EQ(ns::isPathWithin(c.path, root, ns::EqualPath::kInside, ns::PathLinks::kAsWritten),
              c.asWritten);
  }
  // The folder's own spelling does not matter either.
  EXPECT_TRUE(ns::isPathWithin(root / "a", root.string() + "/", ns::EqualPath::kOutside));
  EXPECT_TRUE(ns::isPathWithin(root / "a", omvi::testing::sandbox() / "root-link",
                               ns::EqualPath::kOutside));
  EXPECT_EQ(ns::resolvedPath(root / "inner-link" / "x" / ".."), root / "in");
}

}  // namespace

/*
 * Tests the path helpers against real folders and symbolic links made under the test sandbox. It
 * checks the standard folders under home, and isPathWithin, which can count the folder itself in
 * or out and can resolve links or take the path as written. It also checks resolvedWithin, which
 * walks a path and returns the result only if the walk is acceptable for the given folders. Each
 * table row runs under SCOPED_TRACE so that a failure names its path.
 */
#include "platform/foundation/PathUtilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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
    // Asking for a folder also creates it, so each one must exist as a directory by now.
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
  // Trace of some rows: root2/a.txt and root-old share root's text as a prefix but not a whole
  // component, so they are outside. root/new/deeper/b.txt is inside although none of it exists.
  // outer-link/a.txt is inside only as written, since the link leads to outside, while
  // root-link/a.txt is inside only once resolved. root itself counts only with kInside.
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
  // inner-link is followed before .. is applied, and the missing x is then cancelled by .., giving
  // root/in.
  EXPECT_EQ(ns::resolvedPath(root / "inner-link" / "x" / ".."), root / "in");
}

// The one rule for paths from outside: walked as the kernel walks them, ".." taken after the
// link before it, and refused at the first place outside the folders, whatever is there.
TEST(PathUtilitiesTest, TheWalkResolvesAsTheKernelAndStopsAtTheFirstPlaceOutside) {
  namespace fs = std::filesystem;
  const fs::path base = omvi::testing::sandbox();
  const fs::path root = base / "root";
  const fs::path outside = base / "outside";
  fs::create_directories(root / "in");
  fs::create_directories(outside / "inner");
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "canary.txt") << "canary";
  std::ofstream(root / "file.txt") << "inside";
  fs::create_directory_symlink(outside / "inner", root / "link");
  fs::create_directory_symlink(base, root / "up");
  fs::create_directory_symlink(root / "in", root / "in-link");
  // A relative target is read from the folder that holds the link, so rel leads to root/in.
  fs::create_directory_symlink("in", root / "rel");
  // loop names itself, so following it never settles; its row expects a refusal.
  fs::create_symlink("loop", root / "loop");
  fs::create_symlink(outside / "canary.txt", root / "canary-link.txt");
  const std::vector<fs::path> folders = {root};
  struct Case {
    std::string path;
    ns::LastLink last;
    std::optional<fs::path> expected;
  };
  const auto kFollow = ns::LastLink::kFollow;
  // With kKeep a final link is kept as the link itself, but a trailing slash makes it a folder to
  // enter, so link/ is refused like the followed form.
  const auto kKeep = ns::LastLink::kKeep;
  const std::string r = root.string();
  // Paths that start in root may pass outside and come back, as ../root/in and up/root/in do, and
  // are accepted; a path that starts outside is refused whatever follows. The last row keeps an
  // embedded NUL byte by giving the length 7, and is refused.
  const Case cases[] = {
      {r + "/in/a.txt", kFollow, root / "in/a.txt"},
      {r + "/in-link/a.txt", kFollow, root / "in/a.txt"},
      {r + "/rel/../file.txt", kFollow, root / "file.txt"},
      {r + "/missing/../file.txt", kFollow, root / "file.txt"},
      {r + "/../root/in/", kFollow, root / "in"},
      {r + "/up/root/in", kFollow, root / "in"},
      {r + "/./in//a.txt", kFollow, root / "in/a.txt"},
      // Lexically these stay in the root; the kernel climbs from where the link leads.
      {r + "/link/../canary.txt", kFollow, std::nullopt},
      {r + "/up/outside/canary.txt", kFollow, std::nullopt},
      {r + "/up/../x", kFollow, std::nullopt},
      // Refused before the folder outside is looked at: there or not, the same answer.
      {outside.string() + "/folder/../../root/file.txt", kFollow, std::nullopt},
      {outside.string() + "/nofolder/../../root/file.txt", kFollow, std::nullopt},
      {r + "/link", kFollow, std::nullopt},
      {r + "/link", kKeep, root / "link"},
      {r + "/link/", kKeep, std::nullopt},
      {r + "/canary-link.txt", kFollow, std::nullopt},
      {r + "/canary-link.txt", kKeep, root / "canary-link.txt"},
      {r + "/loop", kFollow, std::nullopt},
      {r, kFollow, root},
      {base.string(), kFollow, std::nullopt},
      {r + std::string("/in/a\0b", 7), kFollow, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.last == kKeep ? " (kept)" : ""));
    EXPECT_EQ(ns::resolvedWithin(c.path, folders, c.last), c.expected);
  }
  // Unbounded, the walk reports where the kernel goes.
  EXPECT_EQ(ns::resolvedPath(r + "/link/../canary.txt"), outside / "canary.txt");
  // isPathWithin agrees with the walk and puts this path outside root, although its text stays
  // under root.
  EXPECT_FALSE(ns::isPathWithin(r + "/link/../canary.txt", root, ns::EqualPath::kInside));
}

}  // namespace

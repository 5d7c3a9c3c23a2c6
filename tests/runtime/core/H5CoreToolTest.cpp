// Font files pages bring: registered under their family name, and the engine's item store that
// keeps their metas for the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/Font.h"
#include "runtime/core/H5CoreTool.h"
#include "runtime/core/SLXCore.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// Copies an installed font under an unrelated file name, so the family found must come from the
// font's data and not from the file name; the test needs that font file on the machine. Loading it
// adds one font. A file that is not a font, or that does not exist, is refused and leaves the
// count as it was.
TEST(H5CoreToolTest, FontFileUnderAnotherNameGivesItsFamily) {
  const fs::path copy = omvi::testing::sandbox() / "brand-face.ttf";
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", copy);
  const int before = H5CoreTool::loadedFontCount();
  auto family = H5CoreTool::dynamicLoadFont(copy.string());
  ASSERT_TRUE(family);
  EXPECT_EQ(*family, "DejaVu Sans");
  EXPECT_EQ(H5CoreTool::loadedFontCount(), before + 1);
  Json meta = H5CoreTool::dynamicLoadFontMeta(copy.string());
  EXPECT_EQ(meta["name"], "DejaVu Sans");
  EXPECT_TRUE(ui::Font::fontWithName(*family, 12));

  const fs::path junk = omvi::testing::sandbox() / "junk.ttf";
  std::ofstream(junk) << "not a font";
  EXPECT_FALSE(H5CoreTool::dynamicLoadFont(junk.string()));
  EXPECT_TRUE(H5CoreTool::dynamicLoadFontMeta(junk.string()).is_null());
  EXPECT_FALSE(H5CoreTool::dynamicLoadFont((omvi::testing::sandbox() / "none.ttf").string()));
  EXPECT_EQ(H5CoreTool::loadedFontCount(), before + 1);
}

// Eight threads each write their own key 100 times. After they join, each key must hold its last
// write, 99, and setting null then reads back as null.
TEST(H5CoreToolTest, ItemStoreIsSharedAcrossThreads) {
  EXPECT_TRUE(SLXCore::getItemForKey("missing").is_null());
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([i] {
      for (int j = 0; j < 100; ++j) SLXCore::setItem(Json{{"n", j}}, "key" + std::to_string(i));
    });
  }
  for (auto& writer : writers) writer.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(SLXCore::getItemForKey("key" + std::to_string(i))["n"], 99);
  SLXCore::setItem(nullptr, "key0");
  EXPECT_TRUE(SLXCore::getItemForKey("key0").is_null());
}

}  // namespace

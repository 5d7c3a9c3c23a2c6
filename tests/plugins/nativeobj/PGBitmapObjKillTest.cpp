// A bitmap written to its file and recycled to a file of its own, killed before each system call
// in turn: the next start leaves no work file behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/RootedFiles.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "plugins/nativeobj/PGBitmapObj.h"
#include "runtime/core/PTPathUtil.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WorkFileKills.h"

namespace fs = std::filesystem;

namespace {

// Builds a 320 by 240 opaque image whose pixels differ by position, each packing x from bit 16, y
// from bit 8 and x XOR y in the low byte under a full alpha byte; for x=3, y=5 that gives
// 0xFF030506.
std::shared_ptr<ui::Image> picture() {
  constexpr int kWidth = 320;
  constexpr int kHeight = 240;
  std::vector<std::uint32_t> pixels(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      pixels[y * kWidth + x] = 0xFF000000u | static_cast<std::uint32_t>(x << 16 | y << 8 | (x ^ y));
    }
  }
  // Rows are kWidth * 4 = 1280 bytes apart, one 32-bit value per pixel.
  return ui::Image::imageWithCGImage(cg::Image::createWithPixels(
      kWidth, kHeight, reinterpret_cast<const std::uint8_t*>(pixels.data()), kWidth * 4));
}

TEST(PGBitmapObjKillTest, ASavedBitmapKilledAtAnyCallLeavesNoWorkFileAfterTheNextStart) {
  // Outside a process of its own the test returns at once and checks nothing.
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path folder = omvi::testing::sandbox() / "bitmaps";
  const fs::path path = folder / "page.png";
  fs::create_directories(folder);
  auto bitmap = std::make_shared<PGBitmapObj>(nullptr, 1);
  bitmap->setImgObj(picture());
  // The opened folder serves both as the allowed root and as the sandbox path that findPlace
  // resolves page.png against.
  ns::PlaceRules rules;
  rules.allowed.push_back(ns::RootFolder::open(folder));
  ASSERT_NE(rules.allowed.front(), nullptr);
  rules.sandbox.push_back(rules.allowed.front()->path());
  auto place =
      ns::findPlace(rules, (fs::path(rules.allowed.front()->path()) / "page.png").string());
  ASSERT_TRUE(place);
  // The action counts as done when saveToFile returns 0; the last lambda deletes page.png, the
  // file the save writes into folder.
  omvi::testing::expectNoWorkFilesAfterKills(
      "a bitmap save",
      [&] {
        Json meta;
        return bitmap->saveToFile(*place, true, PGBitmapObj::Format::PNG, 1, false, {}, meta) == 0;
      },
      folder, [&] { fs::remove(path); });
}

TEST(PGBitmapObjKillTest, ARecycledBitmapKilledAtAnyCallLeavesNoWorkFileAfterTheNextStart) {
  if (!omvi::testing::inProcessOfItsOwn()) return;
  const fs::path folder = PTPathUtil::runtimeTmpPath();
  // The recycle's file goes to the runtime tmp folder, which the last lambda empties completely,
  // removing every entry there and not only this test's.
  omvi::testing::expectNoWorkFilesAfterKills(
      "a bitmap recycle",
      [&] {
        // A fresh bitmap is built each time the action runs, so no run depends on a bitmap an
        // earlier run recycled.
        auto bitmap = std::make_shared<PGBitmapObj>(nullptr, 1);
        bitmap->setImgObj(picture());
        bitmap->recycle();
        // Success means the recycle left the bitmap backed by a file.
        return bitmap->hasBackingFile();
      },
      folder,
      [&] {
        for (const auto& item : fs::directory_iterator(folder)) fs::remove_all(item.path());
      });
}

}  // namespace

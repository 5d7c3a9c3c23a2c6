/*
 * Tests MZAssetDegress against short clips written into the test sandbox. The first test writes
 * one clip per display matrix and checks the rotation in degrees, the upright natural size and a
 * first frame fitted into 80 by 80. The second checks that a sound-only file and a file cut in
 * half give no size or image and set an error domain.
 */
#include "editor/video/MZAssetDegress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/avfoundation/Asset.h"
#include "platform/foundation/Error.h"
#include "testing/EditClip.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

namespace {

TEST(AssetDegressTest, DegreesAndDisplaySizesFollowTheDisplayMatrix) {
  struct Case {
    std::optional<std::array<double, 4>> transform;
    int degrees;
    double width, height;
  };
  // Each transform is a 2x2 matrix (a, b, c, d). A 160x90 clip rotated by 90 or 270 degrees
  // reports a 90x160 display size.
  const Case cases[] = {
      {std::nullopt, 0, 160, 90},
      {std::array<double, 4>{0, 1, -1, 0}, 90, 90, 160},
      {std::array<double, 4>{-1, 0, 0, -1}, 180, 160, 90},
      {std::array<double, 4>{0, -1, 1, 0}, 270, 90, 160},
  };
  // n gives each clip its own file name.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    fs::path path = omvi::testing::sandbox() / ("clip" + std::to_string(n++) + ".mp4");
    edit::writeClip(
        path, {.seconds = 0.2, .transform = c.transform, .sound = edit::ClipOptions::Sound::None});
    auto asset = av::Asset::assetWithPath(path);
    EXPECT_EQ(MZAssetDegress::mz_degressFromVideo(*asset), c.degrees);
    EXPECT_EQ(MZAssetDegress::videoNaturalSize(*asset), (cg::Size{c.width, c.height}));

    // The first frame comes upright, within the size asked for.
    ns::Error error;
    auto image = MZAssetDegress::mz_firstImageWithSize(asset, {80, 80}, &error);
    ASSERT_NE(image, nullptr) << error.description();
    // Fitting 160x90 into 80x80 keeps the aspect: 80 wide and 45 high, or 45 by 80 when the
    // upright clip is portrait.
    EXPECT_EQ(image->width(), c.width > c.height ? 80 : 45);
    EXPECT_EQ(image->height(), c.width > c.height ? 45 : 80);
  }
}

TEST(AssetDegressTest, WithoutPicturesThereIsNoSizeAndNoImage) {
  fs::path tone = omvi::testing::sandbox() / "tone.mp4";
  edit::writeClip(tone, {.seconds = 0.3, .video = false});
  auto asset = av::Asset::assetWithPath(tone);
  EXPECT_EQ(MZAssetDegress::mz_degressFromVideo(*asset), 0);
  EXPECT_EQ(MZAssetDegress::videoNaturalSize(*asset), cg::Size{});
  ns::Error error;
  EXPECT_EQ(MZAssetDegress::mz_firstImage(asset, &error), nullptr);
  EXPECT_FALSE(error.domain.empty());

  // A file cut short before its index opens as nothing.
  fs::path whole = omvi::testing::sandbox() / "whole.mp4";
  edit::writeClip(whole, {.seconds = 0.3});
  fs::path cut = omvi::testing::sandbox() / "cut.mp4";
  {
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // substr keeps only the first half of the bytes; e.g. 40,000 of 80,000.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  ns::Error cutError;
  EXPECT_EQ(MZAssetDegress::mz_firstImage(av::Asset::assetWithPath(cut), &cutError), nullptr);
  EXPECT_FALSE(cutError.domain.empty());
}

}  // namespace

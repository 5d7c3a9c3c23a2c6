// Toasts end to end: hostapp shows them on the manual clock and the driver finds them on screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/plugins/nativeui/NativeUIScript.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::HostRun;

struct ToastScript : nativeui_test::Script {
  void toast(const std::string& message, const Json& options) {
    exec("toast", {nullptr, {message, options}});
  }
};

std::vector<Json> founds(const ToastScript& script) {
  HostRun run = script.play();
  EXPECT_EQ(run.status, 0) << run.errors;
  return run.values("found");
}

TEST(ToastHostAppTest, ALongToastStaysThreeAndAHalfSecondsAndAShortOneItsOwnTime) {
  ToastScript script;
  script.toast("Long one", {{"duration", "LoNg"}});
  script.line({{"advance", 3.4}});
  script.find("Long one");
  script.line({{"advance", 0.2}});
  script.find("Long one");
  script.toast("Short one", {{"duration", "short"}});
  script.line({{"advance", 1.9}});
  script.find("Short one");
  script.line({{"advance", 0.2}});
  script.find("Short one");
  const auto found = founds(script);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].size(), 1u);
  EXPECT_TRUE(found[1].empty());
  EXPECT_EQ(found[2].size(), 1u);
  EXPECT_TRUE(found[3].empty());
}

TEST(ToastHostAppTest, AlignmentsPlaceTheBoxAndRichTextShowsItsText) {
  ToastScript script;
  script.toast("left top", {{"align", "left"}, {"verticalAlign", "TOP"}});
  script.toast("right centre", {{"align", "Right"}, {"verticalAlign", "center"}});
  script.toast("plain", {{"verticalAlign", "bottom"}});
  script.toast("<b>Rich</b> &lt;x&gt;", {{"type", "RichText"}, {"richTextStyle", {{"size", 20}}}});
  script.find("left top");
  script.find("right centre");
  script.find("plain");
  script.find("Rich <x>");
  script.line({{"exec", "NativeUI"}, {"action", "closeToast"}, {"args", Json::array()}});
  script.line({{"wait", "idle"}});
  script.find("Rich <x>");
  const auto found = founds(script);
  ASSERT_EQ(found.size(), 5u);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(found[i].size(), 1u) << i;
  const double screenWidth = 375;
  const auto leftTop = found[0][0];
  const auto rightCentre = found[1][0];
  const auto plain = found[2][0];
  // Left and right keep the same margin from their edge; the default is centred.
  const double leftGap = leftTop[0].get<double>();
  const double rightGap = screenWidth - rightCentre[0].get<double>() - rightCentre[2].get<double>();
  EXPECT_DOUBLE_EQ(leftGap, rightGap);
  EXPECT_NEAR(plain[0].get<double>() + plain[2].get<double>() / 2, screenWidth / 2, 1);
  // Top above centre above bottom.
  EXPECT_LT(leftTop[1].get<double>(), rightCentre[1].get<double>());
  EXPECT_LT(rightCentre[1].get<double>(), plain[1].get<double>());
  // The rich text's larger size makes a taller line.
  EXPECT_GT(found[3][0][3].get<double>(), plain[3].get<double>());
  // closeToast took the last toast away.
  EXPECT_TRUE(found[4].empty());
}

// A PNG of `side` x `side` pixels in the app's documents, where a page may read.
std::string iconFile(int side) {
  const std::filesystem::path folder =
      omvi::testing::sandbox() / "data" / "apps" / "omviapp" / "doc";
  std::filesystem::create_directories(folder);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * 4), 0xFF);
  auto png = ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(
      cg::Image::createWithPixels(side, side, pixels.data(), static_cast<std::size_t>(side) * 4)));
  const auto path = folder / "icon.png";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return path.string();
}

TEST(ToastHostAppTest, AnIconSitsAboveTheTextOrBesideItAtItsGivenOrOwnSize) {
  const std::string icon = iconFile(48);
  ToastScript script;
  script.toast("Block icon", {{"icon", icon}, {"iconWidth", "30px"}, {"iconHeight", 20}});
  script.find("UIImageView");
  script.find("Block icon");
  script.line({{"exec", "NativeUI"}, {"action", "closeToast"}, {"args", Json::array()}});
  script.toast("Inline icon", {{"icon", icon}, {"style", "INLINE"}});
  script.find("UIImageView");
  script.find("Inline icon");
  // A missing file shows no icon.
  script.toast("No icon", {{"icon", icon + ".missing"}});
  script.find("No icon");
  const auto found = founds(script);
  ASSERT_EQ(found.size(), 5u);
  ASSERT_EQ(found[0].size(), 1u);
  ASSERT_EQ(found[1].size(), 1u);
  ASSERT_EQ(found[2].size(), 1u);
  ASSERT_EQ(found[3].size(), 1u);
  ASSERT_EQ(found[4].size(), 1u);
  auto x = [](const Json& r) { return r[0].get<double>(); };
  auto y = [](const Json& r) { return r[1].get<double>(); };
  auto w = [](const Json& r) { return r[2].get<double>(); };
  auto h = [](const Json& r) { return r[3].get<double>(); };
  // Block: the given size, above the text and centred on it.
  const Json blockIcon = found[0][0], blockText = found[1][0];
  EXPECT_EQ(w(blockIcon), 30);
  EXPECT_EQ(h(blockIcon), 20);
  EXPECT_LE(y(blockIcon) + h(blockIcon), y(blockText));
  EXPECT_NEAR(x(blockIcon) + w(blockIcon) / 2, x(blockText) + w(blockText) / 2, 1);
  // Inline: the image's own size, left of the text and level with it.
  const Json inlineIcon = found[2][0], inlineText = found[3][0];
  EXPECT_EQ(w(inlineIcon), 48);
  EXPECT_EQ(h(inlineIcon), 48);
  EXPECT_LE(x(inlineIcon) + w(inlineIcon), x(inlineText));
  EXPECT_NEAR(y(inlineIcon) + h(inlineIcon) / 2, y(inlineText) + h(inlineText) / 2, 1);
}

TEST(ToastHostAppTest, AnIconOutsideWhereAPageMayReadIsNotShown) {
  // The same picture in the app's documents and in its data folder outside the four roots a page
  // reads: only the first is read, by the rule a bitmap's load follows.
  const std::string inside = iconFile(24);
  const std::filesystem::path outside =
      omvi::testing::sandbox() / "data" / "Documents" / "icon.png";
  std::filesystem::create_directories(outside.parent_path());
  std::filesystem::copy_file(inside, outside);
  ToastScript script;
  script.toast("Inside", {{"icon", inside}});
  script.find("UIImageView");
  script.line({{"exec", "NativeUI"}, {"action", "closeToast"}, {"args", Json::array()}});
  script.toast("Outside", {{"icon", outside.string()}});
  script.find("UIImageView");
  script.line({{"exec", "NativeUI"}, {"action", "closeToast"}, {"args", Json::array()}});
  script.toast("Climbing out", {{"icon", "_documents/../../../Documents/icon.png"}});
  script.find("UIImageView");
  // Links in the documents: one to a folder inside, one to a canary folder beside the data folder.
  const std::filesystem::path doc = std::filesystem::path(inside).parent_path();
  const std::filesystem::path canary = omvi::testing::sandbox() / "outside";
  std::filesystem::create_directories(canary);
  std::filesystem::create_directories(doc / "sub");
  std::filesystem::copy_file(inside, doc / "sub" / "icon.png");
  std::filesystem::copy_file(inside, canary / "icon.png");
  std::filesystem::create_directory_symlink(doc / "sub", doc / "in");
  std::filesystem::create_directory_symlink(canary, doc / "out");
  script.line({{"exec", "NativeUI"}, {"action", "closeToast"}, {"args", Json::array()}});
  script.toast("Link inside", {{"icon", "_doc/in/icon.png"}});
  script.find("UIImageView");
  script.line({{"exec", "NativeUI"}, {"action", "closeToast"}, {"args", Json::array()}});
  script.toast("Link out", {{"icon", "_doc/out/icon.png"}});
  script.find("UIImageView");
  const auto found = founds(script);
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].size(), 1u) << "the readable icon is shown";
  EXPECT_TRUE(found[1].empty()) << found[1].dump();
  EXPECT_TRUE(found[2].empty()) << found[2].dump();
  EXPECT_EQ(found[3].size(), 1u) << "a link staying inside is followed";
  EXPECT_TRUE(found[4].empty()) << found[4].dump();
}

}  // namespace

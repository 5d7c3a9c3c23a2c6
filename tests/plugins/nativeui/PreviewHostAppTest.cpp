// Image previews end to end: hostapp shows local and loopback-served images full screen, the
// driver swipes, long-presses and taps them, and screenshots show what is on screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/plugins/nativeui/NativeUIScript.h"
#include "tests/support/LoopbackServer.h"

namespace fs = std::filesystem;

namespace {

using nativeui_test::pixelOf;
using omvi::testing::HostRun;

// A swipe drags along y 400 through its midpoint over 0.3 seconds and then advances by 1. A long
// press holds 187,400, near the middle of the 375-point-wide screen, and waits until idle.
struct PreviewScript : nativeui_test::Script {
  void swipe(double fromX, double toX) {
    line({{"drag", {{fromX, 400}, {(fromX + toX) / 2, 400}, {toX, 400}}}, {"seconds", 0.3}});
    line({{"advance", 1}});
  }
  void longPress() {
    line({{"longPress", {187, 400}}});
    line({{"wait", "idle"}});
  }
};

// A solid PNG of one 0xRRGGBB colour.
std::string pngOf(std::uint32_t rgb) {
  // The image is 40 by 40 pixels at 4 bytes each, so the row stride passed below is 160 (40 * 4).
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 40 * 40; ++i) {
    // Premultiplied BGRA, opaque.
    pixels.insert(pixels.end(), {static_cast<std::uint8_t>(rgb & 0xFF),
                                 static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                                 static_cast<std::uint8_t>((rgb >> 16) & 0xFF), 0xFF});
  }
  auto png = ui::ImagePNGRepresentation(
      *ui::Image::imageWithCGImage(cg::Image::createWithPixels(40, 40, pixels.data(), 160)));
  return std::string(png->begin(), png->end());
}

// Returns the full path so tests can pass it to the page and compare it with answers.
fs::path writePng(const std::string& name, std::uint32_t rgb) {
  // The app's documents: a page reads only inside its four roots.
  const fs::path folder = omvi::testing::sandbox() / "data" / "apps" / "omviapp" / "doc";
  fs::create_directories(folder);
  // Overwrites any earlier file of the same name.
  std::ofstream(folder / name, std::ios::binary) << pngOf(rgb);
  return folder / name;
}

// These are the expected screenshot colours; white is what the screen shows once the preview has
// closed.
const cg::Pixel kRed{255, 0, 0, 255};
const cg::Pixel kGreen{0, 255, 0, 255};
const cg::Pixel kBlue{0, 0, 255, 255};
const cg::Pixel kWhite{255, 255, 255, 255};

TEST(PreviewHostAppTest, ShowsALocalAndAServedImageAnswersLongPressesAndCloses) {
  const fs::path red = writePng("red.png", 0xFF0000);
  const std::string blue = pngOf(0x0000FF);
  omvi::testing::LoopbackServer server;
  // The served image is blue and the local one red, so one centre pixel tells which is shown.
  server.server().Get("/blue.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(blue, "image/png");
  });
  server.start();
  const std::string url = server.url("/blue.png");
  const fs::path first = omvi::testing::sandbox() / "first.png";
  const fs::path second = omvi::testing::sandbox() / "second.png";
  const fs::path closed = omvi::testing::sandbox() / "closed.png";

  PreviewScript script;
  // The args are null, then the two sources, the options (open at index 1, a number indicator, a
  // green background) and the long-press callback id "press".
  script.exec("previewImage",
              {nullptr,
               {{red.string(), url},
                {{"current", 1}, {"indicator", "number"}, {"background", "#00ff00"}},
                "press"}});
  // With current set to 1, the preview opens on the second image, so the indicator reads 2/2.
  script.find("2/2");
  script.screenshot(first);
  script.longPress();
  // The last image leads nowhere without the loop; back to the first.
  script.swipe(330, 40);
  script.find("2/2");
  // Swiping right goes back from the served image to the local red one, shown as 1/2.
  script.swipe(40, 330);
  script.find("1/2");
  script.screenshot(second);
  script.longPress();
  script.exec("closePreviewImage", Json::array());
  script.find("1/2");
  script.screenshot(closed);
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;

  const auto found = run.with("found");
  // Four finds are expected, and only the last one, after closing, finds nothing.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0]["found"].size(), 1u);
  EXPECT_EQ(found[1]["found"].size(), 1u);
  EXPECT_EQ(found[2]["found"].size(), 1u);
  EXPECT_TRUE(found[3]["found"].empty());
  // Images fit the width in the middle of the screen, over the background.
  EXPECT_EQ(pixelOf(first, 187, 406), kBlue);
  EXPECT_EQ(pixelOf(first, 10, 100), kGreen);
  EXPECT_EQ(pixelOf(second, 187, 406), kRed);
  EXPECT_EQ(pixelOf(closed, 187, 406), kWhite);

  const auto presses = run.answers("press");
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0]["status"], 1);
  EXPECT_EQ(presses[0]["keepCallback"], true);
  // The served image's answer carries its index, its url and a path to a file that reads back as
  // the 40 by 40 image.
  const Json served = presses[0]["message"];
  EXPECT_EQ(served["index"], 1);
  EXPECT_EQ(served["url"], url);
  ASSERT_TRUE(served["path"].is_string());
  EXPECT_EQ(ui::Image::imageWithContentsOfFile(served["path"].get<std::string>())->size(),
            (cg::Size{40, 40}));
  // For the local file, the url and the path are both the file itself.
  EXPECT_EQ(presses[1]["message"],
            (Json{{"index", 0}, {"url", red.string()}, {"path", red.string()}}));
}

// With loop on, swiping right from the first image wraps to the third (blue), and swiping left
// from there wraps back to index 0. A tap then closes the preview.
TEST(PreviewHostAppTest, ALoopLeadsFromTheFirstImageToTheLastAndATapCloses) {
  const fs::path red = writePng("red.png", 0xFF0000);
  const fs::path green = writePng("green.png", 0x00FF00);
  const fs::path blue = writePng("blue.png", 0x0000FF);
  const fs::path last = omvi::testing::sandbox() / "last.png";
  const fs::path closed = omvi::testing::sandbox() / "closed.png";
  PreviewScript script;
  script.exec(
      "previewImage",
      {nullptr, {{red.string(), green.string(), blue.string()}, {{"loop", true}}, "press"}});
  script.swipe(40, 330);
  script.screenshot(last);
  script.longPress();
  script.swipe(330, 40);
  script.longPress();
  // The tap at the centre closes the preview, and the advance lets it leave before the screenshot.
  script.line({{"tap", {187, 400}}});
  script.line({{"advance", 1}});
  script.screenshot(closed);
  // This long press comes after the close, so it must add no third answer.
  script.longPress();
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(pixelOf(last, 187, 406), kBlue);
  EXPECT_EQ(pixelOf(closed, 187, 406), kWhite);
  const auto presses = run.answers("press");
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0]["message"]["index"], 2);
  EXPECT_EQ(presses[1]["message"]["index"], 0);
}

TEST(PreviewHostAppTest, AnImageOutsideWhereAPageMayReadIsNotShown) {
  const fs::path inside = writePng("inside.png", 0xFF0000);
  // In the data folder, but outside the four roots a page reads.
  const fs::path outside = omvi::testing::sandbox() / "data" / "Documents" / "canary.png";
  fs::create_directories(outside.parent_path());
  // The copy has the same red content, so only the file's location differs between the two
  // previews.
  fs::copy_file(inside, outside);
  const fs::path shownInside = omvi::testing::sandbox() / "inside-shot.png";
  const fs::path shownOutside = omvi::testing::sandbox() / "outside-shot.png";
  PreviewScript script;
  script.exec("previewImage", {nullptr, {inside.string()}});
  script.screenshot(shownInside);
  script.exec("closePreviewImage", Json::array());
  script.exec("previewImage", {nullptr, {outside.string()}});
  script.screenshot(shownOutside);
  const HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(pixelOf(shownInside, 187, 406), kRed);
  // If the centre is not red, the file outside the roots was not shown.
  EXPECT_NE(pixelOf(shownOutside, 187, 406), kRed) << "the file outside is not read";
}

}  // namespace

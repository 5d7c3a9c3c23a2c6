// editor-lab page scripts for the editing canvas and the crop bar: crop mode on screen, a handle
// drag, a turn and a crop to size rendered and read back from the files, the edit result, and
// the crop bar's drawn icons and taps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/ImageSource.h"
#include "tests/editor/photo/LabScript.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

namespace fs = std::filesystem;

using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;
using toolkit_test::Shot;

const cg::Pixel kCanvasPicture{200, 100, 50, 255};
const cg::Pixel kCanvasDimmed{100, 50, 25, 255};
// The default device's bottom safe-area inset.
constexpr double kBottomInset = 34;

class CanvasLabTest : public toolkit_test::LabScript {
 protected:
  static omvi::testing::PageScript show(const Json& extra = Json::object(),
                                        const std::string& src = "_doc/in.png") {
    Json options = {{"src", src}, {"frame", {0, 0, 375, 812}}};
    options.update(extra);
    return call("showCanvas", options, "show");
  }
  static omvi::testing::PageScript op(const std::string& name, const std::string& cb,
                                      const Json& extra = Json::object()) {
    Json options = {{"op", name}};
    options.update(extra);
    return call("canvas", options, cb);
  }
  cg::ImageRef decoded(const std::string& name) const {
    auto source = cg::ImageSource::createWithFile(doc_ / name);
    return source && source->count() > 0 ? source->createImageAtIndex(0) : nullptr;
  }
};

cg::Rect canvasRectOf(const Json& v) {
  return cg::Rect::make(v[0].get<double>(), v[1].get<double>(), v[2].get<double>(),
                        v[3].get<double>());
}

TEST_F(CanvasLabTest, CropModeShowsTheGridTheDimmedPictureOutsideAndThePixelLabel) {
  writePng("in.png", graphics_test::solidImage(800, 600, 0xFFC86432u));
  const fs::path shot = omvi::testing::sandbox() / "crop.png";
  // Crop mode opens, the ratio is applied and the dimming fades back in.
  omvi::testing::PageScript script =
      show({{"cropSize", {300, 200}}}) + line({{"advance", 2}}) + op("state", "state");
  script += line({{"screenshot", shot.string()}}) + line({{"find", "MZEditingView"}}) +
            line({{"find", "MZGridView"}});
  auto run = play(script);
  ASSERT_EQ(run.answer("state")["status"], 1) << run.errors;
  const Json state = run.answer("state")["message"];
  EXPECT_EQ(state["clipping"], true);
  // The whole width at 3:2, in whole pixels.
  const std::string text = state["pixelText"].get<std::string>();
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "%dx%d", &w, &h), 2) << text;
  EXPECT_NEAR(w, 800, 1.5) << text;
  EXPECT_NEAR(h, 533, 1) << text;
  EXPECT_NEAR(w / static_cast<double>(h), 1.5, 0.005) << text;
  EXPECT_EQ(state["aspectRatioIndex"], 0) << "a fixed ratio is no choice";
  EXPECT_EQ(state["events"], Json::array({"willAppearClip", "didAppearClip", "didEndEditing"}));
  cg::Rect grid = canvasRectOf(state["gridRect"]);
  EXPECT_NEAR(grid.width() / grid.height(), 1.5, 0.01);
  auto found = run.with("found");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["found"].size(), 1u) << "the canvas, found by its class";
  EXPECT_EQ(found[1]["found"].size(), 1u) << "its grid";

  Shot s(shot);
  ASSERT_TRUE(s.image);
  EXPECT_TRUE(graphics_test::near(s.at(grid.minX() + 10, grid.minY() + 10), kCanvasPicture, 8))
      << "inside the crop";
  // The 4:3 picture reaches beyond the 3:2 crop above and below: dimmed there.
  EXPECT_TRUE(graphics_test::near(s.at(grid.midX(), grid.minY() - 10), kCanvasDimmed, 8));
  EXPECT_TRUE(graphics_test::near(s.at(grid.midX(), grid.maxY() + 10), kCanvasDimmed, 8));
  EXPECT_EQ(s.at(grid.minX() + grid.width() / 3, grid.minY() + 10), kWhite) << "thirds line";
  // The label: white text in the middle of the crop.
  int white = 0;
  for (double x = grid.midX() - 30; x < grid.midX() + 30; x += 0.5) {
    if (graphics_test::near(s.at(x, grid.midY()), kWhite, 30)) ++white;
  }
  EXPECT_GT(white, 4) << "the label's text across the middle";
}

TEST_F(CanvasLabTest, AHandleDragThenARenderGivesThatRegionAndATurnGivesItCounterClockwise) {
  writePng("in.png", graphics_test::quadrantImage(400, 300));
  omvi::testing::PageScript script = show() + op("clip", "clip") + line({{"advance", 0.5}});
  // The picture fills the crop area's width: (20, 258.4) to (355, 509.6). The bottom-right
  // handle follows the finger to just inside the middle, leaving the red quarter.
  script +=
      line({{"drag", {{354, 508.5}, {300, 460}, {250, 420}, {186, 382.5}}}, {"seconds", 0.5}});
  script += line({{"advance", 1}}) + op("state", "dragged");
  script += call("render", {{"dst", "_doc/red.png"}}, "red");
  script += op("reset", "reset") + line({{"advance", 1}}) + op("rotate", "rotate") +
            line({{"advance", 1}});
  script += call("render", {{"dst", "_doc/turned.png"}}, "turned");
  auto run = play(script);
  ASSERT_EQ(run.answer("red")["status"], 1) << run.errors;
  const Json dragged = run.answer("dragged")["message"];
  EXPECT_EQ(dragged["canReset"], true);
  const Json& events = dragged["events"];
  EXPECT_NE(std::find(events.begin(), events.end(), "willBeginEditing"), events.end())
      << events.dump();
  EXPECT_EQ(events.back(), "didEndEditing") << events.dump();

  // What the label showed after the drag is what comes out, all of it from the red quarter.
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(dragged["pixelText"].get<std::string>().c_str(), "%dx%d", &w, &h), 2);
  auto red = decoded("red.png");
  ASSERT_TRUE(red);
  EXPECT_NEAR(red->width(), w, 2);
  EXPECT_NEAR(red->height(), h, 2);
  EXPECT_LE(red->width(), 200);
  EXPECT_LE(red->height(), 150);
  EXPECT_GT(red->width(), 150) << "the handle went most of the way to the middle";
  graphics_test::expectQuadrants(*red, kRed, kRed, kRed, kRed, 0);
  const Json size = run.answer("red")["message"]["size"];
  EXPECT_EQ(size, Json::array({red->width(), red->height()}));

  ASSERT_EQ(run.answer("turned")["status"], 1) << run.errors;
  auto turned = decoded("turned.png");
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width(), 300);
  EXPECT_EQ(turned->height(), 400);
  graphics_test::expectQuadrants(*turned, kGreen, kWhite, kRed, kBlue, 0);
}

TEST_F(CanvasLabTest, CroppingToASizeRendersTheCentreBandAndItsEditResult) {
  // Red bands of 50 rows at the top and the bottom, green between.
  std::vector<std::uint32_t> pixels(1200 * 900, 0xFF00FF00u);
  for (int y = 0; y < 900; ++y) {
    if (y >= 50 && y < 850) continue;
    std::fill_n(pixels.begin() + y * 1200, 1200, 0xFFFF0000u);
  }
  writePng("in.png", cg::Image::createWithPixels(
                         1200, 900, reinterpret_cast<const std::uint8_t*>(pixels.data()), 1200 * 4,
                         cg::ImageAlphaInfo::NoneSkipFirst));
  omvi::testing::PageScript script = show({{"cropSize", {300, 200}}}) + line({{"advance", 1}});
  script += call("render", {{"dst", "_doc/band.png"}, {"edit", "_doc/edit"}}, "render");
  script += call("render", {{"dst", "../outside.png"}}, "bad");
  auto run = play(script);
  ASSERT_EQ(run.answer("render")["status"], 1) << run.errors;
  auto band = decoded("band.png");
  ASSERT_TRUE(band);
  EXPECT_NEAR(band->width(), 1200, 1);
  EXPECT_NEAR(band->height(), 800, 1);
  graphics_test::expectQuadrants(*band, kGreen, kGreen, kGreen, kGreen, 0);
  EXPECT_TRUE(graphics_test::near(band->pixelAt(600, 0), kGreen, 0)) << "the top band is cut off";
  graphics_test::expectEdges(*band, kGreen, 0);

  const Json edit = run.answer("render")["message"]["edit"];
  EXPECT_EQ(edit["type"], "public.jpeg");
  EXPECT_EQ(edit["poster"], Json::array({240, 160}));
  EXPECT_EQ(edit["preview"], Json::array({band->width(), band->height()}));
  auto jpeg = decoded("edit.jpg");
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width(), band->width());
  EXPECT_TRUE(graphics_test::near(jpeg->pixelAt(600, 400), kGreen, 12));
  auto poster = decoded("edit.poster.png");
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->width(), 240);
  EXPECT_EQ(run.answer("bad")["status"], 2);
}

TEST_F(CanvasLabTest, TheCropBarShowsItsDrawnIconsAndReportsEachTapWithItsFrame) {
  const fs::path shot = omvi::testing::sandbox() / "bar.png";
  omvi::testing::PageScript script = call("showClipToolbar", {{"enableReset", true}}, "bar");
  script += line({{"advance", 0.3}}) + line({{"screenshot", shot.string()}});
  script += line({{"tap", "EditImageCancelBtn"}}) + line({{"advance", 0.1}});
  // Reset, rotate, ratio and confirm: W = 375 gives steps of (375 - 64) / 4. The bar is 44
  // points above the bottom safe inset.
  for (double x : {87.75, 165.5, 243.25, 321.0}) {
    script += line({{"tap", {x + 22, 812 - kBottomInset - 22}}}) + line({{"advance", 0.1}});
  }
  auto run = play(script);
  ASSERT_EQ(run.answer("bar")["status"], 1) << run.errors;
  std::vector<Json> answers;
  for (const auto& l : run.lines) {
    if (l.value("callback", "") == "bar") answers.push_back(l["result"]["message"]);
  }
  ASSERT_EQ(answers.size(), 6u) << run.errors;
  const Json& buttons = answers[0]["buttons"];
  ASSERT_EQ(buttons.size(), 5u);
  EXPECT_EQ(buttons[2]["enabled"], true);
  EXPECT_EQ(buttons[4]["selected"], true);
  const char* events[] = {"cancel", "reset", "rotate", "aspectRatio", "finish"};
  const int order[] = {0, 2, 3, 4, 1};  // the buttons in the order tapped
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(answers[1 + i]["event"], events[i]);
    EXPECT_EQ(answers[1 + i]["clickViewRect"], buttons[order[i]]["frame"]) << events[i];
  }

  // The bar sits above the bottom inset; each tool icon is white in the middle of its button.
  Shot s(shot);
  ASSERT_TRUE(s.image);
  EXPECT_EQ(answers[0]["frame"], Json::array({0, 812 - kBottomInset - 44, 375, 44 + kBottomInset}));
  const double top = 812 - kBottomInset - 44;
  auto count = [&](cg::Pixel ink, double cx, double cy, double w, double h) {
    int n = 0;
    for (double y = cy - h / 2; y < cy + h / 2; y += 0.5) {
      for (double x = cx - w / 2; x < cx + w / 2; x += 0.5) {
        if (graphics_test::near(s.at(x, y), ink, 10)) ++n;
      }
    }
    return n;
  };
  const cg::Pixel kConfirmGreen{26, 178, 10, 255};
  for (int i = 2; i < 4; ++i) {
    cg::Rect f = canvasRectOf(buttons[i]["frame"]);
    EXPECT_GT(count(kWhite, f.midX(), top + f.midY(), 16, 14), 40) << "icon " << i;
  }
  // The ratio button shows selected: its icon in the confirm green.
  cg::Rect ratio = canvasRectOf(buttons[4]["frame"]);
  EXPECT_GT(count(kConfirmGreen, ratio.midX(), top + ratio.midY(), 16, 14), 40);
  EXPECT_EQ(count(kWhite, ratio.midX(), top + ratio.midY(), 16, 14), 0);
  EXPECT_EQ(count(kWhite, 30, top - 20, 10, 10), 0) << "nothing drawn above the bar";
}

}  // namespace

// editor-lab page scripts driving a clipping view: turns seen in screenshots, gestures heard by
// the owner, edit data carried to a new view, the overlay written as a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/editor/photo/LabScript.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

namespace fs = std::filesystem;

// Every test starts with a 200 x 200 four-colour picture written as quad.png. The base SetUp runs
// before the file is written.
class ClippingLabTest : public toolkit_test::LabScript {
 protected:
  void SetUp() override {
    LabScript::SetUp();
    writePng("quad.png", graphics_test::quadrantImage(200, 200));
  }
  // The 200 x 200 picture in the middle of the screen, free to use the screen less 20 points.
  static omvi::testing::PageScript show(const std::string& cb = "show") {
    // The frame centres the picture on the 375 x 812 screen: (375 - 200) / 2 = 87.5 and (812 -
    // 200) / 2 = 306. The area spans x 20 to 355 and y 20 to 792.
    return call(
        "showClippingView",
        {{"src", "_doc/quad.png"}, {"frame", {87.5, 306, 200, 200}}, {"area", {20, 20, 335, 772}}},
        cb);
  }
};

using toolkit_test::Shot;

using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;

// The quadrant colours at the four quarters of `frame` on the screenshot.
void expectQuadrants(const Shot& shot, const Json& frame, cg::Pixel tl, cg::Pixel tr, cg::Pixel bl,
                     cg::Pixel br, const char* what) {
  // An ASSERT in a void helper returns only from the helper; the calling test goes on.
  ASSERT_TRUE(shot.image) << what;
  double x = frame[0].get<double>(), y = frame[1].get<double>();
  double w = frame[2].get<double>(), h = frame[3].get<double>();
  // Each sample sits at the centre of one quadrant of the frame, with a tolerance of 8 per
  // channel.
  EXPECT_TRUE(graphics_test::near(shot.at(x + w / 4, y + h / 4), tl, 8)) << what << ": top left";
  EXPECT_TRUE(graphics_test::near(shot.at(x + 3 * w / 4, y + h / 4), tr, 8))
      << what << ": top right";
  EXPECT_TRUE(graphics_test::near(shot.at(x + w / 4, y + 3 * h / 4), bl, 8))
      << what << ": bottom left";
  EXPECT_TRUE(graphics_test::near(shot.at(x + 3 * w / 4, y + 3 * h / 4), br, 8))
      << what << ": bottom right";
}

TEST_F(ClippingLabTest, TheRotateButtonTurnsThePictureCounterClockwiseAndFourTurnsRestoreIt) {
  const fs::path before = omvi::testing::sandbox() / "before.png",
                 turned = omvi::testing::sandbox() / "turned.png",
                 back = omvi::testing::sandbox() / "back.png";
  omvi::testing::PageScript script =
      show() + line({{"advance", 0.3}}) + line({{"screenshot", before.string()}});
  // Only this turn gets 0.25 seconds before its screenshot; the later turns get 0.3 each.
  script += call("clipping", {{"op", "rotate"}}, "r1") + line({{"advance", 0.25}});
  script += line({{"screenshot", turned.string()}});
  for (int i = 2; i <= 4; ++i) {
    script +=
        call("clipping", {{"op", "rotate"}}, "r" + std::to_string(i)) + line({{"advance", 0.3}});
  }
  // The four turns are made in a loop as r1 to r4. saveData then reports the final frame and all
  // events heard since show.
  script += line({{"screenshot", back.string()}}) + call("clipping", {{"op", "saveData"}}, "end");
  auto run = play(script);
  ASSERT_EQ(run.answer("show")["status"], 1) << run.errors;
  const Json start = run.answer("show")["message"];
  expectQuadrants(Shot(before), start["frame"], kRed, kGreen, kBlue, kWhite, "before");

  const Json first = run.answer("r1")["message"];
  // A counter-clockwise quarter turn is reported as -90.
  EXPECT_EQ(first["angle"], -90);
  // Square, so it fills the width of the area and is centred in it.
  const double expected[] = {20, 238.5, 335, 335};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(first["frame"][i].get<double>(), expected[i], 1e-9) << i;
  // After the turn, the top-right green is at the top left, and so on around the picture.
  expectQuadrants(Shot(turned), first["frame"], kGreen, kWhite, kRed, kBlue,
                  "a quarter turn counter-clockwise");

  EXPECT_EQ(run.answer("r2")["message"]["angle"], -180);
  EXPECT_EQ(run.answer("r3")["message"]["angle"], -270);
  // The fourth turn wraps round to 0 rather than -360.
  EXPECT_EQ(run.answer("r4")["message"]["angle"], 0);
  const Json last = run.answer("end")["message"];
  expectQuadrants(Shot(back), last["frame"], kRed, kGreen, kBlue, kWhite, "after four turns");
  const Json& events = last["events"];
  // Each of the four turns reports exactly one zoom start and one zoom end.
  EXPECT_EQ(std::count(events.begin(), events.end(), "willBeginZooming"), 4) << events.dump();
  EXPECT_EQ(std::count(events.begin(), events.end(), "didEndZooming"), 4) << events.dump();
}

TEST_F(ClippingLabTest, APinchAndADragAreReportedInTheDeviceOrder) {
  omvi::testing::PageScript script =
      show() + line({{"pinch", {187.5, 406}}, {"from", 60}, {"to", 140}, {"seconds", 0.4}});
  script += line({{"advance", 0.5}}) + call("clipping", {{"op", "saveData"}}, "pinched");
  script += line({{"drag", {{187.5, 406}, {177.5, 406}, {167.5, 406}}}, {"seconds", 1.0}}) +
            line({{"advance", 3}});
  script += call("clipping", {{"op", "saveData"}}, "dragged");
  auto run = play(script);
  ASSERT_EQ(run.answer("pinched")["status"], 1) << run.errors;
  const Json pinched = run.answer("pinched")["message"];
  EXPECT_EQ(pinched["events"], Json::array({"willBeginZooming", "didZoom", "didEndZooming"}));
  EXPECT_GT(pinched["zoomScale"].get<double>(), 1.5);
  const Json dragged = run.answer("dragged")["message"];
  EXPECT_EQ(dragged["events"], Json::array({"willBeginZooming", "didZoom", "didEndZooming",
                                            "willBeginDragging", "didEndDecelerating"}));
  // The finger moves left by 20 points, so the horizontal content offset must grow past its value
  // after the pinch.
  EXPECT_GT(dragged["contentOffset"][0].get<double>(), pinched["contentOffset"][0].get<double>())
      << "the finger moved left, the content with it";
}

TEST_F(ClippingLabTest, APinchPastTheMinimumSpringsBackAndEndsTheZoomOnlyThen) {
  omvi::testing::PageScript script = show() + line({{"advance", 0.3}});
  // The fingers close from 180 to 45 apart, a quarter of the starting distance, which takes the
  // zoom below its minimum.
  script += line({{"pinch", {187.5, 406}}, {"from", 180}, {"to", 45}, {"seconds", 0.3}});
  script += call("clipping", {{"op", "saveData"}}, "released") + line({{"advance", 0.1}});
  script += call("clipping", {{"op", "saveData"}}, "bouncing") + line({{"advance", 0.5}});
  script += call("clipping", {{"op", "saveData"}}, "settled");
  auto run = play(script);
  ASSERT_EQ(run.answer("settled")["status"], 1) << run.errors;
  const Json released = run.answer("released")["message"];
  const Json bouncing = run.answer("bouncing")["message"];
  const Json settled = run.answer("settled")["message"];
  const double minimum = settled["minimumZoomScale"].get<double>();
  // Three snapshots: right after the release, 0.1 seconds later, and after 0.6 seconds. The scale
  // rises back to the minimum, and didEndZooming appears only in the settled snapshot.
  EXPECT_LT(released["zoomScale"].get<double>(), minimum) << "the fingers took it past the limit";
  EXPECT_GT(bouncing["zoomScale"].get<double>(), released["zoomScale"].get<double>());
  EXPECT_LT(bouncing["zoomScale"].get<double>(), minimum);
  EXPECT_EQ(settled["zoomScale"].get<double>(), minimum);
  EXPECT_EQ(released["events"], Json::array({"willBeginZooming", "didZoom"}));
  EXPECT_EQ(bouncing["events"], Json::array({"willBeginZooming", "didZoom"}));
  EXPECT_EQ(settled["events"], Json::array({"willBeginZooming", "didZoom", "didEndZooming"}));
}

TEST_F(ClippingLabTest, SavedDataGivesANewViewTheSameFrameZoomAndAngle) {
  omvi::testing::PageScript script =
      show() + call("clipping", {{"op", "setCropRect"}, {"rect", {100, 330, 150, 120}}}, "crop");
  script += call("clipping", {{"op", "zoomOut"}, {"rect", {100, 330, 150, 120}}}, "fit") +
            line({{"advance", 0.3}});
  script += call("clipping", {{"op", "rotate"}}, "turn") + line({{"advance", 0.3}});
  script += call("clipping", {{"op", "saveData"}}, "saved") +
            call("clipping", {{"op", "restoreData"}}, "restored");
  // An unknown op, and zoomIn sent without a rect, both answer with status 2.
  script +=
      call("clipping", {{"op", "launch"}}, "bad1") + call("clipping", {{"op", "zoomIn"}}, "bad2");
  auto run = play(script);
  ASSERT_EQ(run.answer("saved")["status"], 1) << run.errors;
  const Json saved = run.answer("saved")["message"];
  const Json restored = run.answer("restored")["message"];
  EXPECT_EQ(saved["angle"], -90);
  EXPECT_TRUE(saved["canReset"].get<bool>());
  // restoreData builds a new view from the saved data. Its frame, zoom, angle and horizontal
  // offset must match the saved ones.
  EXPECT_EQ(restored["angle"], saved["angle"]);
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(restored["frame"][i].get<double>(), saved["frame"][i].get<double>(), 1e-9);
  EXPECT_NEAR(restored["zoomScale"].get<double>(), saved["zoomScale"].get<double>(), 1e-6);
  EXPECT_NEAR(restored["contentOffset"][0].get<double>(), saved["contentOffset"][0].get<double>(),
              1e-9);
  const Json& events = saved["events"];
  EXPECT_NE(std::find(events.begin(), events.end(), Json{{"fitted", true}}), events.end())
      << events.dump();
  EXPECT_EQ(run.answer("bad1")["status"], 2);
  EXPECT_EQ(run.answer("bad2")["status"], 2);
}

// A PNG read back, addressed in points of a `points`-wide picture.
struct Png {
  cg::ImageRef image;
  double scale = 1;
  // Scale is pixel width over point width; for example, a 400-pixel-wide file of a 200-point
  // picture gives 2. If the file cannot be read, image stays null and scale stays 1, so each test
  // asserts on image before calling at().
  Png(const std::filesystem::path& path, double points) {
    auto source = cg::ImageSource::createWithFile(path);
    if (source && source->count() > 0) image = source->createImageAtIndex(0);
    if (image) scale = image->width() / points;
  }
  // Points are scaled to pixels and then truncated toward zero.
  cg::Pixel at(double x, double y) const {
    return image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
  }
};

TEST_F(ClippingLabTest, AStrokeDrawnThroughTheEditingCallsIsInTheOverlayWhereItWasDrawnAndTurns) {
  // Outside crop mode the clipping view's own gestures are off and the layers take the touches.
  omvi::testing::PageScript script = call("showClippingView",
                                          {{"src", "_doc/quad.png"},
                                           {"frame", {87.5, 306, 200, 200}},
                                           {"area", {20, 20, 335, 772}},
                                           {"useGesture", false}},
                                          "show");
  // Drawing is switched on and given its colour and line width before the drag, so the stroke is
  // magenta and 8 points wide.
  script += call("editing", {{"call", "setDrawEnable"}, {"value", true}}, "on");
  script += call("editing", {{"call", "setDrawColor"}, {"value", "#FF00FF"}}, "colour");
  script += call("editing", {{"call", "setDrawLineWidth"}, {"value", 8}}, "width");
  // Across the picture's top-left quarter, 24 points below its top edge.
  script += line({{"drag", {{100, 330}, {135, 330}, {170, 330}}}, {"seconds", 0.3}});
  // drawCanUndo answering true shows that the drag made a stroke.
  script += call("editing", {{"call", "drawCanUndo"}}, "drawn");
  script += call("overlay", {{"rect", {87.5, 306, 200, 200}}, {"dst", "_doc/flat.png"}}, "flat");
  script += call("overlay",
                 {{"rect", {87.5, 306, 200, 200}},
                  {"radians", std::numbers::pi / 2},
                  {"dst", "_doc/turned.png"}},
                 "turned");
  script += call("editing", {{"call", "drawUndo"}}, "undo");
  script += call("overlay", {{"rect", {87.5, 306, 200, 200}}, {"dst", "_doc/none.png"}}, "none");
  auto run = play(script);
  ASSERT_EQ(run.answer("drawn")["status"], 1) << run.errors;
  EXPECT_EQ(run.answer("drawn")["message"]["value"], true);
  ASSERT_EQ(run.answer("flat")["status"], 1) << run.errors;
  const cg::Pixel kMagenta{255, 0, 255, 255};
  Png flat(doc_ / "flat.png", 200);
  ASSERT_TRUE(flat.image);
  // Relative to the picture's origin at (87.5, 306), the drag runs from x 12.5 to 82.5 at y 24. So
  // (50, 24) is on the stroke, (50, 60) is 36 points below it, and (150, 24) is past its end.
  EXPECT_TRUE(graphics_test::near(flat.at(50, 24), kMagenta, 8)) << "under the stroke";
  EXPECT_EQ(flat.at(50, 60).a, 0) << "clear off the stroke";
  EXPECT_EQ(flat.at(150, 24).a, 0) << "the stroke ended at 82.5";
  // A quarter turn clockwise: the top edge becomes the right edge.
  Png turned(doc_ / "turned.png", 200);
  ASSERT_TRUE(turned.image);
  // For a quarter turn clockwise, a point (x, y) moves to (200 - y, x), so the stroke point (50,
  // 24) lands at (176, 50).
  EXPECT_TRUE(graphics_test::near(turned.at(176, 50), kMagenta, 8));
  EXPECT_EQ(turned.at(50, 24).a, 0);
  // Once the only stroke is undone, the overlay call writes nothing and answers a null dst.
  EXPECT_EQ(run.answer("none")["message"]["dst"], nullptr) << "nothing left after the undo";
}

TEST_F(ClippingLabTest, TheOverlayIsNullWithoutEditsAndEditingCallsAnswer) {
  // This is the file on disk that _doc/overlay.png names. With no edits it must not be created.
  const fs::path dst = data_ / "apps" / "omviapp" / "doc" / "overlay.png";
  omvi::testing::PageScript script =
      show() +
      call("overlay", {{"rect", {87.5, 306, 200, 200}}, {"dst", "_doc/overlay.png"}}, "none");
  // The filter type set through the editing call is read back as 5. splashEnable answers but is
  // not checked, and the unknown call fly answers status 2.
  script += call("editing", {{"call", "changeFilterType"}, {"value", 5}}, "set");
  script += call("editing", {{"call", "getFilterType"}}, "get");
  script += call("editing", {{"call", "splashEnable"}}, "splash");
  script += call("editing", {{"call", "fly"}}, "bad");
  auto run = play(script);
  ASSERT_EQ(run.answer("none")["status"], 1) << run.errors;
  EXPECT_EQ(run.answer("none")["message"]["dst"], nullptr);
  EXPECT_FALSE(fs::exists(dst));
  EXPECT_EQ(run.answer("get")["message"]["value"], 5);
  EXPECT_EQ(run.answer("bad")["status"], 2);
}

}  // namespace

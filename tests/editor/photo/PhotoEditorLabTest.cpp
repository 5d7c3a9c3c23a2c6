// editor-lab page scripts for the photo editor's components: screenshots checked by pixels,
// drags played on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/editor/photo/LabScript.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

namespace fs = std::filesystem;

using PhotoEditorLabTest = toolkit_test::LabScript;
using toolkit_test::Shot;

const cg::Pixel kLabPicture{200, 100, 50, 255};
const cg::Pixel kLabDimmed{100, 50, 25, 255};
using graphics_test::kWhite;

cg::Rect labRectOf(const Json& v) {
  return cg::Rect::make(v[0].get<double>(), v[1].get<double>(), v[2].get<double>(),
                        v[3].get<double>());
}

// Writes a 300 x 400 solid picture into the grid's 300 x 400 frame, so one picture pixel lands on
// each point and every colour probe can expect the picture colour or its dimmed form.
TEST_F(PhotoEditorLabTest, TheGridOverAPictureDimsOutsideAndFollowsALockedDrag) {
  writePng("in.png", graphics_test::solidImage(300, 400, 0xFFC86432u));
  const fs::path before = omvi::testing::sandbox() / "before.png",
                 after = omvi::testing::sandbox() / "after.png";
  // The grid fills (0, 100, 300, 400) on screen; crop to 600 x 400 locks 3:2.
  omvi::testing::PageScript script = call(
      "showGrid", {{"src", "_doc/in.png"}, {"frame", {0, 100, 300, 400}}, {"cropSize", {600, 400}}},
      "cb1");
  script += line({{"advance", 0.3}}) + line({{"screenshot", before.string()}}) +
            line({{"find", "MZResizeControl"}});
  // The bottom-right handle sits on (280, 100 + 113.3 + 173.3) and is dragged up and left.
  const double cornerY = 100 + 20 + (360 - 260 * 2 / 3.0) / 2 + 260 * 2 / 3.0;
  // The drag ends 60 left and 20 up of the handle; with the ratio locked, the new rectangle's size
  // follows from the horizontal move while keeping 3:2.
  script += line(
      {{"drag", {{280, cornerY}, {260, cornerY - 10}, {220, cornerY - 20}}}, {"seconds", 0.4}});
  // Queued after the drag so that its answer holds the whole event sequence and the settled
  // rectangle.
  script += call("gridState", Json::object(), "cb2");
  // And then far out beyond the limits.
  script += line({{"advance", 0.3}}) + line({{"screenshot", after.string()}});
  auto run = play(script);
  ASSERT_EQ(run.answer("cb1")["status"], 1) << run.errors;
  const Json first = run.answer("cb1")["message"];
  EXPECT_EQ(first["aspectRatio"], 101);
  EXPECT_EQ(first["titles"], Json::array({"3:2"}));
  cg::Rect r0 = labRectOf(first["gridRect"]);
  // Set by the 600 x 400 cropSize; the gridRect comes back in the view's own points, without the
  // 100-point frame offset.
  EXPECT_NEAR(r0.width() / r0.height(), 1.5, 1e-6);

  // Each find line yields one entry here, in script order; the class lookup should see the 8
  // resize handles.
  auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["found"].size(), 8u) << "the handles, found by their class";

  Shot shot(before);
  ASSERT_TRUE(shot.image);
  // Turns view coordinates into screenshot coordinates by adding the frame's 100-point top.
  auto screen = [&](double x, double y) { return shot.at(x, 100 + y); };
  // View y 50 is above the grid's top at 113.3 and y 385 is below its bottom at 286.7, so both
  // fall in the dimmed area.
  EXPECT_TRUE(graphics_test::near(screen(8, 50), kLabDimmed, 8)) << "outside: half brightness";
  EXPECT_TRUE(graphics_test::near(screen(150, 385), kLabDimmed, 8));
  EXPECT_TRUE(graphics_test::near(screen(60, r0.minY() + 30), kLabPicture, 8))
      << "inside: unchanged";
  // The first vertical thirds line: 20 + 260 / 3 = 106.7 in view x.
  const double third = r0.minX() + r0.width() / 3;
  EXPECT_EQ(screen(third, r0.minY() + 30), kWhite) << "thirds line";
  EXPECT_EQ(screen(r0.midX(), r0.minY() + r0.height() / 3), kWhite);
  // The corner mark is drawn 1.75 points outside the rectangle's edge, so it is probed there and
  // not on the frame line.
  EXPECT_EQ(screen(r0.minX() - 1.75, r0.minY() + 8), kWhite) << "corner mark outside the line";
  EXPECT_NE(screen(r0.minX() - 1.75, r0.midY()), kWhite) << "the mark is 15 points long";

  ASSERT_EQ(run.answer("cb2")["status"], 1) << run.errors;
  const Json state = run.answer("cb2")["message"];
  EXPECT_EQ(state["events"], Json::array({"aspectRatio", "begin", "resize", "end"}));
  EXPECT_EQ(state["dragging"], false);
  cg::Rect r1 = labRectOf(state["gridRect"]);
  EXPECT_LT(r1.width(), r0.width());
  EXPECT_NEAR(r1.height() * 1.5, r1.width(), 1) << "3:2 within a point";
  // The top-left corner is the anchor when the bottom-right handle moves, so it must match r0 to
  // within rounding.
  EXPECT_NEAR(r1.minX(), r0.minX(), 1e-6) << "the opposite corner stays";
  EXPECT_NEAR(r1.minY(), r0.minY(), 1e-6);

  Shot moved(after);
  ASSERT_TRUE(moved.image);
  // The right line moved in with the handle, while x = r0.maxX - 5 now lies outside r1 yet still
  // shows the undimmed picture.
  EXPECT_EQ(moved.at(r1.maxX() + 0.25, 100 + r1.midY() + 20), kWhite) << "the right line followed";
  EXPECT_TRUE(graphics_test::near(moved.at(r0.maxX() - 5, 100 + r1.midY() + 20), kLabPicture, 8))
      << "a drag leaves the dimming to the grid's owner";
}

// No src here, so only the grid is drawn; the drag pulls the corner 90 right and 150 down, past
// the frame.
TEST_F(PhotoEditorLabTest, ADragPastTheLimitsStaysInsideTheMaximumRectangle) {
  omvi::testing::PageScript script =
      call("showGrid", {{"frame", {0, 100, 300, 400}}, {"horizontal", true}, {"ratio", 3}}, "cb1");
  // The same starting corner as the first test, because both grids begin at 3:2 within the same
  // frame.
  const double cornerY = 100 + 20 + (360 - 260 * 2 / 3.0) / 2 + 260 * 2 / 3.0;
  script += line(
      {{"drag", {{280, cornerY}, {320, cornerY + 60}, {370, cornerY + 150}}}, {"seconds", 0.4}});
  script += call("gridState", Json::object(), "cb2");
  // A rect starting at x = -5 is still accepted, with status 1 and not refused.
  script += call("showGrid", {{"frame", {0, 0, 300, 400}}, {"rect", {-5, 0, 10, 10}}}, "bad");
  auto run = play(script);
  ASSERT_EQ(run.answer("cb2")["status"], 1) << run.errors;
  cg::Rect r = labRectOf(run.answer("cb2")["message"]["gridRect"]);
  EXPECT_NEAR(r.width() / r.height(), 1.5, 0.01);
  // The maximum rectangle is the 300 x 400 view inset by 20 on every side, in view coordinates: x
  // 20 to 280, y 20 to 380.
  EXPECT_GE(r.minX(), 20 - 1e-6);
  EXPECT_GE(r.minY(), 20 - 1e-6);
  EXPECT_LE(r.maxX(), 280 + 1e-6);
  EXPECT_LE(r.maxY(), 380 + 1e-6);
  EXPECT_EQ(run.answer("cb1")["message"]["titles"][2], "3x2");
  EXPECT_EQ(run.answer("bad")["status"], 1);
}

TEST_F(PhotoEditorLabTest, AComponentShownAgainClearsAStageHoldingSeveralViews) {
  writePng("in.png", graphics_test::solidImage(300, 400, 0xFFC86432u));
  const fs::path shot = omvi::testing::sandbox() / "again.png";
  // A picture and a grid on the stage, three times over: each showing clears the last.
  omvi::testing::PageScript script;
  // Three showings in one play; only the state left by the last should reach the screenshot.
  for (const char* id : {"cb1", "cb2", "cb3"}) {
    script += call("showGrid", {{"src", "_doc/in.png"}, {"frame", {0, 100, 300, 400}}}, id);
  }
  script += line({{"advance", 0.3}}) + line({{"screenshot", shot.string()}});
  auto run = play(script);
  for (const char* id : {"cb1", "cb2", "cb3"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(run.answer(id)["status"], 1) << run.errors;
  }
  Shot screen(shot);
  ASSERT_TRUE(screen.image);
  // Screen y 300 is view y 200, inside the grid, so the probe should see the undimmed picture.
  EXPECT_TRUE(graphics_test::near(screen.at(150, 300), kLabPicture, 8)) << "the last picture shows";
}

TEST_F(PhotoEditorLabTest, TheNoticeSpringsToTheTopAndLeavesByItself) {
  omvi::testing::PageScript script =
      call("showNotice", {{"title", "Crop saved"}, {"type", 1}}, "cb1");
  // The finds run at 0.7, 2.7 and 3.0 seconds of play time; the label should be present at the
  // first two and gone at the third.
  script += line({{"advance", 0.7}}) + line({{"find", "Crop saved"}});
  script += line({{"advance", 2.0}}) + line({{"find", "Crop saved"}});
  script += line({{"advance", 0.3}}) + line({{"find", "Crop saved"}});
  // A number where a title string is wanted is refused with status 2.
  script += call("showNotice", {{"title", 5}}, "bad");
  auto run = play(script);
  ASSERT_EQ(run.answer("cb1")["status"], 1) << run.errors;
  auto found = run.with("found");
  ASSERT_EQ(found.size(), 3u) << run.errors;
  ASSERT_EQ(found[0]["found"].size(), 1u);
  cg::Rect label = labRectOf(found[0]["found"][0]);
  EXPECT_GE(label.minY(), 0);
  EXPECT_LE(label.maxY(), 100) << "at the top of the screen";
  // The title text starts 70 points in, leaving room for the icon on its left.
  EXPECT_EQ(label.minX(), 70) << "after the icon";
  EXPECT_EQ(found[1]["found"].size(), 1u) << "still there after 2 s";
  EXPECT_EQ(found[2]["found"], Json::array()) << "gone 2.25 s after it arrived";
  EXPECT_EQ(run.answer("bad")["status"], 2);
}

TEST_F(PhotoEditorLabTest, TheDropMenuOpensUnderItsAnchorAndARowTapAnswersItsIndex) {
  const fs::path shot = omvi::testing::sandbox() / "menu.png";
  // Called through exec with the callback id "menu" and not through call, because the menu keeps
  // its callback and answers more than once.
  omvi::testing::PageScript script = omvi::testing::exec(
      "PhotoEditorLab", "showDropMenu",
      {"menu",
       {{"anchor", {100, 200, 80, 40}},
        {"items", {{{"title", "Crop"}}, {{"title", "Turn"}, {"selected", true}}}}}});
  script +=
      line({{"advance", 0.3}}) + line({{"screenshot", shot.string()}}) + line({{"find", "Crop"}});
  // "Turn" is the second item, so its tap answers index 1; the find after it should come back
  // empty because the tap closes the menu.
  script += line({{"tap", "Turn"}}) + line({{"advance", 0.3}}) + line({{"find", "Turn"}});
  // bad1 gives both a point and an anchor, and bad2 gives an empty item list; both are refused
  // with status 2.
  script +=
      call("showDropMenu",
           {{"point", {10, 10}}, {"anchor", {0, 0, 1, 1}}, {"items", {{{"title", "x"}}}}}, "bad1");
  script += call("showDropMenu", {{"point", {10, 10}}, {"items", Json::array()}}, "bad2");
  auto run = play(script);
  std::vector<Json> answers;
  // Collects every result for "menu" in order: first the "shown" event, then one per row tap.
  for (const auto& l : run.lines) {
    if (l.value("callback", "") == "menu") answers.push_back(l["result"]);
  }
  ASSERT_EQ(answers.size(), 2u) << run.errors;
  EXPECT_EQ(answers[0]["message"]["event"], "shown");
  cg::Rect menu = labRectOf(answers[0]["message"]["frame"]);
  // The anchor rectangle {100, 200, 80, 40} has its bottom at 200 + 40 = 240 and its centre at 100
  // + 80 / 2 = 140.
  EXPECT_DOUBLE_EQ(menu.minY(), 240) << "under the anchor";
  EXPECT_DOUBLE_EQ(menu.midX(), 140);
  // keepCallback true means the page keeps listening on "menu" after the tap.
  EXPECT_EQ(answers[1]["message"], (Json{{"event", "tap"}, {"index", 1}}));
  EXPECT_EQ(answers[1]["keepCallback"], true);

  auto found = run.with("found");
  ASSERT_EQ(found.size(), 2u);
  ASSERT_EQ(found[0]["found"].size(), 1u);
  cg::Rect crop = labRectOf(found[0]["found"][0]);
  EXPECT_GT(crop.minY(), 250) << "the rows are below the arrow";
  EXPECT_GE(crop.minX(), menu.minX());
  EXPECT_EQ(found[1]["found"], Json::array()) << "closed by the row tap";

  Shot s(shot);
  ASSERT_TRUE(s.image);
  // The rows' dark grey over the black bubble, on the black stage.
  EXPECT_TRUE(
      graphics_test::near(s.at(menu.maxX() - 4, crop.midY()), (cg::Pixel{31, 28, 28, 255}), 6));
  EXPECT_EQ(run.answer("bad1")["status"], 2);
  EXPECT_EQ(run.answer("bad2")["status"], 2);
}

// A picture of 3-point checks, black and white, 300 x 400.
cg::ImageRef checks() {
  // One 32-bit value per pixel, row by row; the 1200-byte row stride is 300 pixels * 4 bytes.
  std::vector<std::uint32_t> pixels(300 * 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 300; ++x)
      pixels[y * 300 + x] = ((x / 3 + y / 3) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
  return cg::Image::createWithPixels(300, 400, reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                     1200);
}

// Uses the same rule as checks() for a point in view coordinates, truncating to whole pixels; for
// example (37, 97) gives 12 + 32 = 44, which is even, so black.
cg::Pixel checkAt(double x, double y) {
  return ((static_cast<int>(x) / 3 + static_cast<int>(y) / 3) % 2) ? kWhite
                                                                   : cg::Pixel{0, 0, 0, 255};
}

TEST_F(PhotoEditorLabTest, APaintStrokeShowsWhereDraggedSurvivesAReloadAndGoesOnUndo) {
  writePng("in.png", graphics_test::solidImage(300, 400, 0xFFC86432u));
  const fs::path drawn = omvi::testing::sandbox() / "drawn.png",
                 reloaded = omvi::testing::sandbox() / "reloaded.png",
                 undone = omvi::testing::sandbox() / "undone.png";
  // The picture fills (0, 100, 300, 400) on screen; a red stroke across y = 300.
  omvi::testing::PageScript script = call("showDrawView",
                                          {{"src", "_doc/in.png"},
                                           {"frame", {0, 100, 300, 400}},
                                           {"brush", "MZPaintBrush"},
                                           {"color", "#FF0000"},
                                           {"width", 10}},
                                          "show");
  // Screen y 300 is view y 200; the stroke runs from x 40 to 260.
  script += line(
      {{"drag", {{40, 300}, {100, 300}, {160, 300}, {220, 300}, {260, 300}}}, {"seconds", 0.4}});
  // A tap without movement must not add a track, so count stays 1.
  script += line({{"tap", {150, 200}}});
  script += call("drawState", Json::object(), "state");
  script += line({{"screenshot", drawn.string()}});
  // Each screenshot follows its call, so the images show the view after reload and after undo.
  script +=
      call("drawReload", Json::object(), "reload") + line({{"screenshot", reloaded.string()}});
  script += call("drawUndo", Json::object(), "undo") + line({{"screenshot", undone.string()}});
  auto run = play(script);
  ASSERT_EQ(run.answer("show")["status"], 1) << run.errors;
  EXPECT_EQ(run.answer("show")["message"]["count"], 0);
  ASSERT_EQ(run.answer("state")["status"], 1) << run.errors;
  const Json state = run.answer("state")["message"];
  EXPECT_EQ(state["count"], 1) << "the tap drew nothing";
  EXPECT_EQ(state["canUndo"], true);
  EXPECT_EQ(state["events"], Json::array({"began", "ended"}));
  EXPECT_EQ(state["tracks"][0]["class"], "MZPaintBrush");
  EXPECT_EQ(state["tracks"][0]["width"], 10);
  // The first point comes back as 40, 200, the screen point minus the frame's 100-point offset.
  EXPECT_EQ(state["tracks"][0]["points"][0], "{40, 200}") << "in the view's own points";
  EXPECT_EQ(run.answer("reload")["message"]["count"], 1);
  EXPECT_EQ(run.answer("undo")["message"]["count"], 0);

  const cg::Pixel red{255, 0, 0, 255};
  for (const fs::path& path : {drawn, reloaded}) {
    Shot shot(path);
    ASSERT_TRUE(shot.image) << path;
    EXPECT_EQ(shot.at(150, 300), red) << path;
    // With width 10 the stroke covers about 5 points either side of y 300, so y 303 is inside and
    // y 310 is outside.
    EXPECT_EQ(shot.at(200, 303), red) << path;
    EXPECT_TRUE(graphics_test::near(shot.at(150, 310), kLabPicture, 8)) << path;
    // x 20 lies before the drag's first point at x 40.
    EXPECT_TRUE(graphics_test::near(shot.at(20, 300), kLabPicture, 8))
        << "before the stroke's start";
  }
  Shot gone(undone);
  ASSERT_TRUE(gone.image);
  EXPECT_TRUE(graphics_test::near(gone.at(150, 300), kLabPicture, 8));
}

TEST_F(PhotoEditorLabTest, AMosaicStrokeShowsUniformCellsOfThePictureAndLeavesTheRestAlone) {
  writePng("checks.png", checks());
  const fs::path shotPath = omvi::testing::sandbox() / "mosaic.png";
  omvi::testing::PageScript script =
      call("showDrawView",
           {{"src", "_doc/checks.png"}, {"frame", {0, 100, 300, 400}}, {"brush", "MZMosaicBrush"}},
           "show");
  // Along the middle of the cell row 90-105 of the view (screen y 190-205), 25 points wide.
  script += line({{"drag", {{10, 197.5}, {100, 197.5}, {200, 197.5}, {290, 197.5}, {292, 197.5}}},
                  {"seconds", 0.4}});
  script += call("drawState", Json::object(), "state") + line({{"screenshot", shotPath.string()}});
  auto run = play(script);
  ASSERT_EQ(run.answer("show")["status"], 1) << run.errors;
  ASSERT_EQ(run.answer("state")["message"]["count"], 1) << run.errors;
  EXPECT_EQ(run.answer("state")["message"]["tracks"][0]["level"], 5);
  Shot shot(shotPath);
  ASSERT_TRUE(shot.image);
  // Cells of 15 points from the view's origin, each the colour of the picture at its centre.
  for (int i = 2; i < 18; ++i) {
    // The row of cells that the stroke's 25-point width fully covers starts at view y 90.
    const double x0 = i * 15, y0 = 90;
    // The expected colour is the checker at the cell centre; for i = 2 that is checkAt(37, 97),
    // which is black.
    const cg::Pixel centre = checkAt(x0 + 7, y0 + 7);
    for (double dx : {2.5, 7.5, 12.5}) {
      for (double dy : {2.5, 7.5, 12.5}) {
        // Nine probes per cell, each compared with the centre colour with a tolerance of 2, so a
        // cell must be one colour throughout.
        EXPECT_TRUE(graphics_test::near(shot.at(x0 + dx, 100 + y0 + dy), centre, 2))
            << i << " " << dx << "," << dy;
      }
    }
  }
  // Away from the stroke the checks are untouched.
  for (double x : {10.5, 151.5, 280.5}) {
    for (double y : {40.5, 61.5, 250.5})
      EXPECT_EQ(shot.at(x, 100 + y), checkAt(x, y)) << x << "," << y;
  }
}

TEST_F(PhotoEditorLabTest, BlurSoftensOnlyUnderItsStroke) {
  writePng("checks.png", checks());
  const fs::path shotPath = omvi::testing::sandbox() / "blur.png";
  omvi::testing::PageScript script =
      call("showDrawView",
           {{"src", "_doc/checks.png"}, {"frame", {0, 100, 300, 400}}, {"brush", "MZBlurryBrush"}},
           "show");
  // Screen y 300 is view y 200, the row the assertions probe.
  script += line({{"drag", {{10, 300}, {100, 300}, {200, 300}, {290, 300}}}, {"seconds", 0.4}});
  script += line({{"screenshot", shotPath.string()}});
  auto run = play(script);
  ASSERT_EQ(run.answer("show")["status"], 1) << run.errors;
  Shot shot(shotPath);
  ASSERT_TRUE(shot.image);
  for (double x : {60.5, 150.5, 240.5}) {
    cg::Pixel p = shot.at(x, 300.5);
    // Black and white checks blurred together give a red channel between the extremes; 60 < r <
    // 196 rules out either check colour.
    EXPECT_GT(p.r, 60) << x;
    EXPECT_LT(p.r, 196) << "a blend of the checks, not one of them: " << x;
    // The middle of a check, a little way off the stroke.
    EXPECT_EQ(shot.at(x + 1, 100 + 40.5), checkAt(x + 1, 40.5)) << "sharp off the stroke";
  }
}

TEST_F(PhotoEditorLabTest, TheToolbarsMenusOpenOnTheirButtonsAndEveryCallReachesThePage) {
  const fs::path drawShot = omvi::testing::sandbox() / "draw.png",
                 splashShot = omvi::testing::sandbox() / "splash.png";
  // Opened through exec with callback "bar" so that every toolbar event can be collected from
  // run.lines.
  omvi::testing::PageScript script =
      line({{"exec", "PhotoEditorLab"},
            {"action", "showEditToolbar"},
            {"args", {"bar", {{"type", 29}, {"brush", 4}, {"stamp", 2}, {"colorIndex", 3}}}}});
  script += line({{"tap", "EditImagePenToolBtn"}}) + line({{"advance", 0.3}}) +
            line({{"screenshot", drawShot.string()}});
  script += line({{"tap", "EditImageMosaicToolBtn"}}) + line({{"advance", 0.3}}) +
            line({{"screenshot", splashShot.string()}});
  script += line({{"find", "EditImageBrushBlurryBtn"}});
  script += line({{"tap", "EditImageBrushBlurryBtn"}}) + line({{"advance", 0.1}});
  auto run = play(script);
  std::vector<Json> events;
  // The events are expected in this order: the shown event, a brush and a colour event, then one
  // per tap: main 1 for the pen, main 8 for the mosaic and sub 8 / 1 for the blurry brush.
  for (const auto& l : run.lines) {
    if (l.value("callback", "") == "bar") events.push_back(l["result"]["message"]);
  }
  // ASSERT_GE and not ASSERT_EQ, so extra events after the sixth do not fail the test.
  ASSERT_GE(events.size(), 6u) << run.errors;
  EXPECT_EQ(events[0], (Json{{"event", "shown"}, {"items", 4}}));
  EXPECT_EQ(events[1]["event"], "brush");
  EXPECT_EQ(events[1]["class"], "MZStampBrush");
  EXPECT_EQ(events[1]["scale"], 4.0) << "the heart stamps";
  EXPECT_EQ(events[2], (Json{{"event", "color"}, {"color", "#F5B547"}}));
  EXPECT_EQ(events[3], (Json{{"event", "main"}, {"index", 1}}));
  EXPECT_EQ(events[4], (Json{{"event", "main"}, {"index", 8}}));
  EXPECT_EQ(events[5], (Json{{"event", "sub"}, {"section", 8}, {"row", 1}}));
  ASSERT_EQ(run.with("found").size(), 1u);
  EXPECT_EQ(run.with("found")[0]["found"].size(), 1u);

  // The menu sits above the main bar in the bar colour (34/255 at 0.85 over the black stage).
  for (const fs::path& path : {drawShot, splashShot}) {
    Shot shot(path);
    ASSERT_TRUE(shot.image) << path;
    // Converts the image's pixel height into points, the units that shot.at takes.
    const double height = shot.image->height() / shot.scale;
    // 34 * 0.85 = 28.9, about 29 over black; probed 2 points inside the bar region that begins 99
    // points above the bottom.
    EXPECT_TRUE(graphics_test::near(shot.at(2, height - 99 + 2), (cg::Pixel{29, 29, 29, 255}), 2))
        << path;
  }
}

TEST_F(PhotoEditorLabTest, BadInputIsRefused) {
  // The failures are, in turn: a frame with two numbers, a negative ratio, a missing source file,
  // state queries while nothing was accepted, a missing draw source, brush "MZBrush", and a colour
  // not written as #RRGGBB.
  auto run =
      play(call("showGrid", {{"frame", {0, 0}}}, "a") +
           call("showGrid", {{"frame", {0, 0, 10, 10}}, {"ratio", -1}}, "b") +
           call("showGrid", {{"frame", {0, 0, 10, 10}}, {"src", "_doc/missing.png"}}, "c") +
           call("gridState", Json::object(), "d") + call("drawState", Json::object(), "e") +
           call("showDrawView",
                {{"src", "_doc/missing.png"}, {"frame", {0, 0, 10, 10}}, {"brush", "MZPaintBrush"}},
                "f") +
           call("showDrawView", {{"frame", {0, 0, 10, 10}}, {"brush", "MZBrush"}}, "g") +
           call("showDrawView",
                {{"frame", {0, 0, 10, 10}}, {"brush", "MZPaintBrush"}, {"color", "red"}}, "h"));
  for (const char* cb : {"a", "b", "c", "d", "e", "f", "g", "h"})
    EXPECT_EQ(run.answer(cb)["status"], 2) << cb << run.errors;
}

}  // namespace

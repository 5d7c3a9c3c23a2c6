// Window layout end to end: style changes move and dock windows, windows and groups nest inside
// other windows, and a window's title bar shows its buttons' badges and red dots; screenshots
// show where everything went.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/plugins/window/WindowScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::HostRun;
using namespace window_test;

// Calls "show" with the callback id "shown-<id>" as its last argument, then waits for that
// callback, so every later line of a script runs only once the window is on screen.
PageScript show(const std::string& id) {
  return call("show", {id, {"none", 0, nullptr, "shown-" + id}}) +
         line({{"wait", "callback"}, {"callback", "shown-" + id}});
}

// A page with no margin whose body is one colour, so every screenshot pixel a window's web view
// covers is exactly that colour; rgb(0, 0, 255) and rgb(255, 0, 0) are what kLayoutBlue and
// kLayoutRed compare against.
std::string layoutPage(const std::string& colour) {
  return "<html><body style=\"margin: 0; background-color: " + colour + "\"></body></html>";
}

// A screenshot and where to look in it, in screen points.
class Shot {
 public:
  // If the PNG cannot be loaded, image_ stays null and valid() is false. scale_ is pixels per
  // point: a 750-pixel-wide shot of a 375-point screen gives 2, and a width of 0 leaves it at 1.
  // The layout tests pass 1 and read only with at(), which ignores scale_.
  Shot(const fs::path& png, double screenWidth) {
    auto image = ui::Image::imageWithContentsOfFile(png);
    if (image) image_ = image->CGImage();
    if (image_ && screenWidth > 0) scale_ = image_->width() / screenWidth;
  }
  // at() and atPoint() dereference image_ without a check, so each test asserts valid() before
  // reading.
  bool valid() const { return image_ != nullptr; }
  // At fractions of the screen.
  cg::Pixel at(double fx, double fy) const {
    // Fractions from 0 to 1 map onto 0 to width-1 and height-1, truncated: 0.5 across a 1001-pixel
    // width reads column 500, and 1.0 reads the last column rather than one past it.
    return image_->pixelAt(static_cast<int>(fx * (image_->width() - 1)),
                           static_cast<int>(fy * (image_->height() - 1)));
  }
  // Points are multiplied by scale_ and truncated: at scale 2 the point (10.5, 3) reads pixel (21,
  // 6). Nothing checks the range, so the point must lie on the screen.
  cg::Pixel atPoint(double x, double y) const {
    return image_->pixelAt(static_cast<int>(x * scale_), static_cast<int>(y * scale_));
  }

 private:
  cg::ImageRef image_;
  double scale_ = 1;
};

// Opaque colours that match layoutPage's two backgrounds; tests compare whole pixels for equality,
// so a blended or shaded pixel counts as a different colour.
const cg::Pixel kLayoutBlue{0, 0, 255, 255};
const cg::Pixel kLayoutRed{255, 0, 0, 255};

// The screen's width in points, from a line {"find": "UIWindow"} of the run.
double screenWidth(const HostRun& run) {
  // Takes the first "found" line that has a match and reads element 2 of that match, the width in
  // the [x, y, width, height] order the title-bar test also reads; with no match it returns 0,
  // which leaves a Shot's scale at 1.
  for (const auto& found : run.with("found")) {
    if (!found["found"].empty()) return found["found"][0][2].get<double>();
  }
  return 0;
}

// Five shots follow w1 (blue) through the script: moved to top 50% with height 50%, so only the
// lower half is blue; kept after a setOption that carries only "id"; then w2 (red, docked at the
// bottom, 30% high) appended, redocked at the top, and removed. The later shots read blue near the
// bottom, so after "top: 0px" w1 reaches the bottom edge again.
TEST(WindowLayoutHostAppTest, SetOptionMovesAndDocksWindows) {
  const fs::path moved = omvi::testing::sandbox() / "moved.png";
  const fs::path kept = omvi::testing::sandbox() / "kept.png";
  const fs::path dockedBottom = omvi::testing::sandbox() / "docked-bottom.png";
  const fs::path dockedTop = omvi::testing::sandbox() / "docked-top.png";
  const fs::path undocked = omvi::testing::sandbox() / "undocked.png";
  PageScript script =
      call("NWindow", {"w1", {nullptr, {{"id", "main"}}}}) +
      call("loadData", {"w1", {layoutPage("rgb(0, 0, 255)")}}) +
      call("NWindow",
           {"w2",
            {nullptr,
             {{"id", "bar"}, {"position", "dock"}, {"dock", "bottom"}, {"height", "30%"}}}}) +
      call("loadData", {"w2", {layoutPage("rgb(255, 0, 0)")}}) + line({{"wait", "idle"}}) +
      show("w1") +
      // A top-level window moves to where its new styles put it.
      call("setOption", {"w1", {{{"top", "50%"}, {"height", "50%"}}}}) + line({{"advance", 1}}) +
      line({{"screenshot", moved.string()}}) + call("getMetrics", {"w1", {"m1"}}) +
      line({{"wait", "callback"}, {"callback", "m1"}}) +
      // Without a layout key it stays where it is.
      call("setOption", {"w1", {{{"id", "main"}}}}) + line({{"advance", 1}}) +
      line({{"screenshot", kept.string()}}) + call("setOption", {"w1", {{{"top", "0px"}}}}) +
      line({{"advance", 1}}) +
      // A child window docked at the bottom takes that edge from the parent's web view.
      call("append", {"w1", {"NWindow", "w2"}}) + line({{"wait", "idle"}}) +
      line({{"screenshot", dockedBottom.string()}}) + syncCall("parent", {"w2"}) +
      syncCall("children", {"w1"}) +
      call("setOption", {"w2", {{{"position", "dock"}, {"dock", "top"}, {"height", "30%"}}}}) +
      line({{"wait", "idle"}}) + line({{"screenshot", dockedTop.string()}}) +
      call("removeFromParent", {"w2"}) + line({{"wait", "idle"}}) +
      line({{"screenshot", undocked.string()}}) + syncCall("children", {"w1"}) +
      syncCall("parent", {"w2"});
  HostRun run = script.play();
  // Status 0 means the hostapp played every line; otherwise its log is printed.
  ASSERT_EQ(run.status, 0) << run.errors;
  // A screen width of 1 is enough because these shots are only read by fraction with at().
  const Shot movedShot(moved, 1), keptShot(kept, 1), bottom(dockedBottom, 1), top(dockedTop, 1),
      none(undocked, 1);
  ASSERT_TRUE(movedShot.valid() && keptShot.valid() && bottom.valid() && top.valid() &&
              none.valid());
  // 0.3 lies in the upper half that w1 left when it moved to top 50%; 0.8 lies in the lower half
  // it now covers.
  EXPECT_NE(movedShot.at(0.5, 0.3), kLayoutBlue);
  EXPECT_EQ(movedShot.at(0.5, 0.8), kLayoutBlue);
  const Json metrics = run.answer("m1")["message"];
  // The getMetrics answer reports a positive top once the window has moved.
  EXPECT_GT(metrics["top"].get<double>(), 0);
  EXPECT_NE(keptShot.at(0.5, 0.3), kLayoutBlue) << "no layout key: not placed again";
  EXPECT_EQ(keptShot.at(0.5, 0.8), kLayoutBlue);
  // Docked at the bottom with height 30%, w2 covers 0.7 to 1 of the screen, so 0.95 is red and 0.3
  // is still w1's blue; redocked at the top, its band is 0 to 0.3, which holds 0.2.
  EXPECT_EQ(bottom.at(0.5, 0.3), kLayoutBlue);
  EXPECT_EQ(bottom.at(0.5, 0.95), kLayoutRed);
  EXPECT_EQ(top.at(0.5, 0.2), kLayoutRed);
  EXPECT_EQ(top.at(0.5, 0.95), kLayoutBlue);
  // After removeFromParent, w2 is off screen and both samples are w1's blue.
  EXPECT_EQ(none.at(0.5, 0.2), kLayoutBlue);
  EXPECT_EQ(none.at(0.5, 0.95), kLayoutBlue);
  // Sync answers come back in script order: parent(w2) and children(w1) while docked, then
  // children(w1) and parent(w2) after the removal, which give an empty array and null.
  const auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(Json::parse(answers[0])["uuid"], "w1");
  // Each child is described by its id, its uuid and an extras object, empty here.
  EXPECT_EQ(Json::parse(answers[1]),
            (Json::array({{{"id", "bar"}, {"uuid", "w2"}, {"extras", Json::object()}}})));
  EXPECT_EQ(answers[2], "[]");
  EXPECT_EQ(answers[3], "null");
}

// Builds p's children with "append" and takes them away with "remove" and "removeNativeView",
// which read the child's id at different positions; the invalid calls on the way (a second parent
// for c1, an unknown parent "missing", an id at the wrong position) must change nothing.
TEST(WindowLayoutHostAppTest, ChildrenAreAppendedAndRemovedByTheirItems) {
  PageScript script =
      call("NWindow", {"p", {nullptr, {{"id", "parent"}}}}) +
      call("NWindow", {"c1", {nullptr, {{"id", "one"}, {"height", "10%"}}}}) +
      call("NWindow", {"c2", {nullptr, {{"id", "two"}, {"height", "10%"}}}}) +
      call("NWindow", {"c3", {nullptr, {{"id", "three"}}}}) + line({{"wait", "idle"}}) + show("p") +
      show("c3") + call("append", {"p", {"NWindow", "c1"}}) +
      call("append", {"p", {"NWindow", "c2"}}) +
      // A window on screen leaves the window stack for its new parent.
      call("append", {"p", {"NWindow", "c3"}}) +
      // One that has a parent already stays where it is.
      call("append", {"c3", {"NWindow", "c1"}}) + call("append", {"missing", {"NWindow", "c2"}}) +
      syncCall("children", {"p"}) + syncCall("getDisplayWebview", {}) +
      // remove reads the id at item 0, removeNativeView at item 1.
      call("remove", {"p", {"x", "c1"}}) + call("removeNativeView", {"p", {"c2"}}) +
      syncCall("children", {"p"}) + call("remove", {"p", {"c1"}}) +
      call("removeNativeView", {"p", {"x", "c2"}}) + syncCall("children", {"p"}) +
      call("createView", {nullptr, {"box", "box-1", {{"id", "b"}, {"background", "red"}}, "cb"}}) +
      call("append", {"p", {"UI", "box-1"}}) + call("findViewById", {"any", {"box-1"}}) +
      syncCall("getSubNViews", {"p"}) + call("remove", {"p", {"box-1"}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // Lists the uuid of each object in a JSON array text, in order, so children answers compare as
  // id lists.
  auto ids = [](const std::string& text) {
    std::vector<std::string> out;
    for (const auto& each : Json::parse(text)) out.push_back(each["uuid"]);
    return out;
  };
  const auto answers = run.syncAnswers();
  // Five sync calls in script order: children, getDisplayWebview, children after the misplaced
  // removals, children after the real ones, and getSubNViews.
  ASSERT_EQ(answers.size(), 5u);
  // c1 is still listed once, in its first place: appending it to c3 left it under p, and appending
  // c2 to "missing" had no effect.
  EXPECT_EQ(ids(answers[0]), (std::vector<std::string>{"c1", "c2", "c3"}));
  const auto display = ids(answers[1]);
  // Only p's own entry is counted: it appears exactly once in getDisplayWebview's answer.
  EXPECT_EQ(std::count(display.begin(), display.end(), "p"), 1);
  // remove with {"x", "c1"} read "x", and removeNativeView with {"c2"} found no item 1, so nothing
  // changed; {"c1"} and {"x", "c2"} then remove both, which leaves c3.
  EXPECT_EQ(ids(answers[2]), (std::vector<std::string>{"c1", "c2", "c3"}));
  EXPECT_EQ(ids(answers[3]), (std::vector<std::string>{"c3"}));
  EXPECT_EQ(answers[4], "[]") << "a \"UI\" view is no native drawing view";
}

// The group's two members load the blue and red pages from the documents folder. Placed at top 50%
// inside w1, the group shows member 0 first and member 1 after setSelectIndex 1; the calls that
// follow (text, empty arguments, 7 with only two members, an unknown group) must leave member 1
// shown.
TEST(WindowLayoutHostAppTest, GroupsShowOneMemberAtATime) {
  const fs::path docs = omvi::testing::sandbox() / "data" / "Documents";
  fs::create_directories(docs);
  // The temporary ofstream is flushed and closed at the end of the statement, so each page is
  // complete before the script plays.
  std::ofstream(docs / "blue.html") << layoutPage("rgb(0, 0, 255)");
  std::ofstream(docs / "red.html") << layoutPage("rgb(255, 0, 0)");
  const fs::path first = omvi::testing::sandbox() / "first.png";
  const fs::path second = omvi::testing::sandbox() / "second.png";
  const fs::path kept = omvi::testing::sandbox() / "kept.png";
  auto member = [&](const std::string& id, const std::string& file) {
    return Json::array({id, {"file://" + (docs / file).string(), {{"id", id}}}});
  };
  PageScript script =
      call("NWindow", {"w1", {nullptr, {{"id", "host"}}}}) + line({{"wait", "idle"}}) + show("w1") +
      call("createGroup", {"g1",
                           {Json::array({member("m1", "blue.html"), member("m2", "red.html")}),
                            {{"top", "50%"}},
                            "gcb"}}) +
      call("append", {"w1", {"WebviewGroup", "g1"}}) + line({{"wait", "idle"}}) +
      line({{"screenshot", first.string()}}) + call("setSelectIndex", {"g1", {1}}) +
      line({{"wait", "idle"}}) + line({{"screenshot", second.string()}}) +
      call("setSelectIndex", {"g1", {"x"}}) + call("setSelectIndex", {"g1", Json::array()}) +
      call("setSelectIndex", {"g1", {7}}) + call("setSelectIndex", {"nope", {0}}) +
      line({{"wait", "idle"}}) + line({{"screenshot", kept.string()}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  const Shot a(first, 1), b(second, 1), c(kept, 1);
  ASSERT_TRUE(a.valid() && b.valid() && c.valid());
  // The upper half belongs to w1, which loads no page, so it is not blue; the lower half shows the
  // group's selected member.
  EXPECT_NE(a.at(0.5, 0.25), kLayoutBlue) << "the group sits in the lower half";
  EXPECT_EQ(a.at(0.5, 0.75), kLayoutBlue);
  EXPECT_EQ(b.at(0.5, 0.75), kLayoutRed);
  EXPECT_EQ(c.at(0.5, 0.75), kLayoutRed) << "no valid index: nothing changes";
}

// Gives w1 a title bar with two buttons and a search field. Button 0 gets badge "9" and button 1 a
// red dot, a badge at index 5 (no such button) is tried, and button 1 is renamed "Less". The
// screen is shot before and after the marks are cleared. "find" lines report matching views as [x,
// y, width, height] in screen points.
TEST(WindowLayoutHostAppTest, TitleBarShowsBadgesRedDotsAndSearchText) {
  const fs::path marked = omvi::testing::sandbox() / "marked.png";
  const fs::path cleared = omvi::testing::sandbox() / "cleared.png";
  const Json titleNView = {{"title", "Inbox"},
                           {"buttons", {{{"text", "Mail"}}, {{"text", "More"}}}},
                           {"search", {{"placeholder", "Find"}}}};
  PageScript script =
      call("NWindow", {"w1", {nullptr, {{"id", "titled"}, {"titleNView", titleNView}}}}) +
      line({{"wait", "idle"}}) + show("w1") +
      call("setTitleNViewButtonBadge", {"w1", {{"index", 0}, {"text", "9"}}}) +
      call("showTitleNViewButtonRedDot", {"w1", {{"index", 1}}}) +
      call("setTitleNViewButtonBadge", {"w1", {{"index", 5}, {"text", "x"}}}) +
      call("setTitleNViewButtonStyle", {"w1", {{"index", 1}, {"text", "Less"}}}) +
      call("setTitleNViewSearchInputText", {"w1", "hello"}) +
      syncCall("getTitleNViewSearchInputText", {"w1"}) +
      syncCall("getTitleNViewSearchInputText", {"nope"}) + line({{"find", "UIWindow"}}) +
      line({{"find", "9"}}) + line({{"find", "red dot"}}) + line({{"find", "Less"}}) +
      line({{"screenshot", marked.string()}}) +
      call("removeTitleNViewButtonBadge", {"w1", {{"index", 0}}}) +
      call("hideTitleNViewButtonRedDot", {"w1", {{"index", 1}}}) +
      line({{"screenshot", cleared.string()}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // getTitleNViewSearchInputText answers the JSON string "hello" for w1 and "<nil>" for the
  // unknown window.
  EXPECT_EQ(run.syncAnswers(), (std::vector<std::string>{"\"hello\"", "<nil>"}));
  const auto found = run.with("found");
  // One "found" line per "find": UIWindow, "9", "red dot" and "Less". A single badge shows that
  // the index-5 badge drew nothing.
  ASSERT_EQ(found.size(), 4u);
  ASSERT_EQ(found[1]["found"].size(), 1u) << "one badge";
  ASSERT_EQ(found[2]["found"].size(), 1u) << "one red dot";
  EXPECT_EQ(found[3]["found"].size(), 1u) << "the restyled button";
  // Taken from the UIWindow line, so atPoint can turn the points below into screenshot pixels.
  const double width = screenWidth(run);
  const Shot with(marked, width), without(cleared, width);
  ASSERT_TRUE(with.valid() && without.valid());
  const Json badge = found[1]["found"][0];
  const Json dot = found[2]["found"][0];
  // The badge is read at its horizontal middle, 2 points below its top edge rather than at its
  // centre where the "9" is drawn; the dot is read at its centre. For example, a badge at x 300,
  // width 16 and y 20 is read at point (308, 22).
  const double badgeX = badge[0].get<double>() + badge[2].get<double>() / 2;
  const double badgeY = badge[1].get<double>() + 2;
  const double dotX = dot[0].get<double>() + dot[2].get<double>() / 2;
  const double dotY = dot[1].get<double>() + dot[3].get<double>() / 2;
  EXPECT_EQ(with.atPoint(badgeX, badgeY), kLayoutRed);
  EXPECT_EQ(with.atPoint(dotX, dotY), kLayoutRed);
  // After removeTitleNViewButtonBadge and hideTitleNViewButtonRedDot, the same points are no
  // longer red.
  EXPECT_NE(without.atPoint(badgeX, badgeY), kLayoutRed);
  EXPECT_NE(without.atPoint(dotX, dotY), kLayoutRed);
}

}  // namespace

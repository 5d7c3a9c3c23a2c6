// Native views end to end: hostapp makes, draws, shows, hides and closes them for a page; the
// screenshots show what is drawn, a tap reaches the view's click listener and an input field
// takes typed text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/LeakChecking.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIImage.h"
#include "tests/plugins/nativeobj/NativeObjScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::HostRun;
using namespace nativeobj_test;

// A rectangle over the top half of the screen at full width. Each test copies it and adds its own
// background or images, so a pixel with y above 0.5 lies in the view and one below lies outside
// it.
const Json kTopHalf = {{"top", "0px"}, {"left", "0px"}, {"width", "100%"}, {"height", "50%"}};

// The three screenshots follow show, then the replaced "r" and the text styles, then hide. The
// sync answers come back in the order of the calls: visibility and description while shown,
// visibility after hide, and then three nulls once the view is closed or the id names nothing.
TEST(NativeViewsHostAppTest, ViewsAreDrawnShownHiddenAndClosed) {
  const fs::path shown = omvi::testing::sandbox() / "shown.png";
  const fs::path restyled = omvi::testing::sandbox() / "restyled.png";
  const fs::path hidden = omvi::testing::sandbox() / "hidden.png";
  // Green shows wherever no tag draws. That is the right half below the "Hello" text, which takes
  // only the view's top 20%.
  Json styles = kTopHalf;
  styles["backgroundColor"] = "#00FF00";
  // Tag positions are percentages of the view, not of the screen, so "r" covers screen x 0–0.5 and
  // y 0–0.25. The upper-case "RECT" is expected to be drawn like "rect": the white pixel at (0.1,
  // 0.4) lies inside it, where green would show otherwise.
  const Json tags = Json::array(
      {// Left half red; a "rect" without colour or styles is white.
       {{"tag", "rect"},
        {"id", "r"},
        {"color", "#FF0000"},
        {"position", {{"top", "0px"}, {"left", "0px"}, {"width", "50%"}, {"height", "50%"}}}},
       {{"tag", "RECT"},
        {"id", "w"},
        {"position", {{"top", "50%"}, {"left", "0px"}, {"width", "50%"}, {"height", "50%"}}}},
       {{"tag", "font"},
        {"id", "t"},
        {"text", "Hello"},
        {"position", {{"top", "0px"}, {"left", "50%"}, {"width", "50%"}, {"height", "20%"}}}}});
  // Each screenshot comes after a wait for idle, so it shows the drawing that the calls before it
  // have settled.
  PageScript script =
      call("View", {"page-v1", "n1", styles, tags}) + call("show", {nullptr, "n1"}) +
      line({{"wait", "idle"}}) + line({{"screenshot", shown.string()}}) +
      syncCall("isVisible", {nullptr, "n1"}) + syncCall("getViewById", {"page-v1"}) +
      // A rectangle drawn under an existing id replaces the old one in its place.
      call("view_drawRect", {nullptr,
                             "n1",
                             "#0000FF",
                             {{"top", "0px"}, {"left", "0px"}, {"width", "50%"}, {"height", "50%"}},
                             "r"}) +
      // Text instead of styles changes nothing.
      call("setStyle", {nullptr, "n1", "bottom"}) + line({{"wait", "idle"}}) +
      line({{"screenshot", restyled.string()}}) + call("hide", {nullptr, "n1"}) +
      line({{"wait", "idle"}}) + line({{"screenshot", hidden.string()}}) +
      syncCall("isVisible", {nullptr, "n1"}) + call("view_close", {nullptr, "n1"}) +
      line({{"wait", "idle"}}) + syncCall("isVisible", {nullptr, "n1"}) +
      syncCall("getViewById", {"page-v1"}) + syncCall("getViewById", {"nothing"});
  // A status of 0 is required before any pixel is read. On failure, run.errors carries hostapp's
  // standard error into the message.
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // Screen y 0.1 is view y 0.2, inside "r". Screen y 0.4 is view y 0.8, inside "w".
  EXPECT_EQ(pixelAt(shown, 0.1, 0.1), kRed);
  EXPECT_EQ(pixelAt(shown, 0.1, 0.4), kWhite);
  EXPECT_EQ(pixelAt(shown, 0.9, 0.4), kGreen);
  // Screen y 0.75 lies below the top-half view, so the background there is whatever the app shows
  // and only "not green" is checked.
  EXPECT_NE(pixelAt(shown, 0.9, 0.75), kGreen);
  // Blue in r's place shows that the drawing replaced it. Green still on the right shows that the
  // string passed to setStyle left the background as it was.
  EXPECT_EQ(pixelAt(restyled, 0.1, 0.1), kBlue);
  EXPECT_EQ(pixelAt(restyled, 0.9, 0.4), kGreen);
  EXPECT_NE(pixelAt(hidden, 0.9, 0.4), kGreen);
  // Answers are raw text as the app sent them. Booleans are "true" or "false", and a missing view
  // is "null".
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0], "true");
  Json described = Json::parse(answers[1]);
  EXPECT_EQ(described["id"], "page-v1");
  EXPECT_EQ(described["uuid"], "n1");
  EXPECT_EQ(described["styles"]["backgroundColor"], "#00FF00");
  EXPECT_EQ(answers[2], "false");
  EXPECT_EQ(answers[3], "null");
  EXPECT_EQ(answers[4], "null");
  EXPECT_EQ(answers[5], "null");
}

// "under" is red, and "over" lies above it with no background. A blue rectangle with a null
// position is still drawn across the view, as blue at x 0.9 shows. Clearing then removes only
// over's own pixels, so red shows through.
TEST(NativeViewsHostAppTest, ClearingARectangleTakesOnlyTheViewsOwnDrawing) {
  const fs::path cleared = omvi::testing::sandbox() / "cleared.png";
  const fs::path after = omvi::testing::sandbox() / "after.png";
  Json under = kTopHalf;
  under["backgroundColor"] = "#FF0000";
  const Json leftHalf = {{"top", "0px"}, {"left", "0px"}, {"width", "50%"}, {"height", "100%"}};
  const Json leftQuarter = {{"top", "0px"}, {"left", "0px"}, {"width", "25%"}, {"height", "100%"}};
  // Both views are made with three arguments and no tags, so everything "over" shows comes from
  // view_drawRect.
  PageScript script =
      call("View", {"under", "u", under}) + call("show", {nullptr, "u"}) +
      call("View", {"over", "o", kTopHalf}) + call("show", {nullptr, "o"}) +
      call("view_drawRect", {nullptr, "o", "#0000FF", nullptr, "blue"}) +
      // No drawing id: the rectangle of the view's drawing is cleared, never what lies beneath.
      call("view_clearRect", {nullptr, "o", leftHalf}) +
      // A rectangle that is not one clears nothing.
      call("view_clearRect", {nullptr, "o", "everything"}) +
      call("view_clearRect", {nullptr, "o", 12}) + line({{"wait", "idle"}}) +
      line({{"screenshot", cleared.string()}}) +
      // What is drawn after a clear shows.
      call("view_drawRect", {nullptr, "o", "#00FF00", leftQuarter, "green"}) +
      line({{"wait", "idle"}}) + line({{"screenshot", after.string()}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // leftHalf clears view x 0–0.5, which takes in both x 0.1 and x 0.4. The non-rectangle clears
  // that follow would have wiped x 0.9 if they cleared everything.
  EXPECT_EQ(pixelAt(cleared, 0.1, 0.25), kRed) << "the view beneath shows through";
  EXPECT_EQ(pixelAt(cleared, 0.4, 0.25), kRed);
  EXPECT_EQ(pixelAt(cleared, 0.9, 0.25), kBlue);
  // leftQuarter covers x 0–0.25. The green lands at x 0.1, while x 0.4 stays cleared and red.
  EXPECT_EQ(pixelAt(after, 0.1, 0.25), kGreen);
  EXPECT_EQ(pixelAt(after, 0.4, 0.25), kRed);
  EXPECT_EQ(pixelAt(after, 0.9, 0.25), kBlue);
}

// Two separate plays, each starting hostapp afresh. The first makes a sub-view and reads its
// generated uuid; the second taps a shown view.
TEST(NativeViewsHostAppTest, SubViewsGetIdsAndTapsReachListeners) {
  const fs::path shot = omvi::testing::sandbox() / "sub.png";
  Json styles = kTopHalf;
  styles["backgroundColor"] = "#FF0000";
  // The operation name is spelled as the plug-in takes it. The view is given no native id, so the
  // app makes one.
  PageScript script = call("crateSubNViews", {{{"id", "sub"}, {"styles", styles}}}) +
                      line({{"wait", "idle"}}) + line({{"screenshot", shot.string()}}) +
                      syncCall("getViewById", {"sub"});
  HostRun first = script.play();
  ASSERT_EQ(first.status, 0) << first.errors;
  auto answers = first.syncAnswers();
  ASSERT_EQ(answers.size(), 1u);
  Json described = Json::parse(answers[0]);
  const std::string uuid = described["uuid"].get<std::string>();
  // rfind from position 0 can match only at the start, so this checks the uuid begins with the
  // prefix.
  EXPECT_EQ(uuid.rfind("N__nativeView", 0), 0u) << uuid;
  // Appended to the calling window, it shows there.
  EXPECT_EQ(pixelAt(shot, 0.5, 0.25), kRed);

  // A tap on a shown view reaches its click listener with the point.
  PageScript tapping = call("View", {"tappable", "n2", styles}) + call("show", {nullptr, "n2"}) +
                       call("addEventListener", {nullptr, "n2", "click", "clicked"}) +
                       line({{"wait", "idle"}}) + line({{"tap", {40, 30}}}) +
                       line({{"wait", "callback"}, {"callback", "clicked"}});
  // The tap is in screen pixels and falls inside the red top half. The callback wait holds the
  // script until "clicked" is answered, so the answer is in the run when checked.
  HostRun tapped = tapping.play();
  ASSERT_EQ(tapped.status, 0) << tapped.errors;
  Json click = tapped.answer("clicked");
  ASSERT_TRUE(click.is_object()) << tapped.errors;
  EXPECT_EQ(click["status"], 1);
  EXPECT_DOUBLE_EQ(click["message"]["clientX"].get<double>(), 40);
  EXPECT_DOUBLE_EQ(click["message"]["clientY"].get<double>(), 30);
}

// The focus is read before and after setInputFocusById, and the keys are typed only after focus is
// set and the app is idle. "square" is a rectangle, not an input, so its value answers "null" and
// its focus "false".
TEST(NativeViewsHostAppTest, InputFieldTakesFocusAndText) {
  PageScript script =
      call("View", {"form", "n3", kTopHalf}) + call("show", {nullptr, "n3"}) +
      call("drawInput",
           {nullptr,
            "n3",
            {{"top", "10px"}, {"left", "10px"}, {"width", "200px"}, {"height", "40px"}},
            {{"placeholder", "name"}},
            "field"}) +
      call("view_drawRect",
           {nullptr,
            "n3",
            "#FF0000",
            {{"top", "100px"}, {"left", "0px"}, {"width", "20px"}, {"height", "20px"}},
            "square"}) +
      line({{"wait", "idle"}}) + syncCall("getInputFocusById", {nullptr, "n3", "field"}) +
      call("setInputFocusById", {nullptr, "n3", "field", 1}) + line({{"wait", "idle"}}) +
      line({{"type", "Ada"}}) + line({{"wait", "idle"}}) +
      syncCall("getInputFocusById", {nullptr, "n3", "field"}) +
      syncCall("getInputValueById", {nullptr, "n3", "field"}) +
      syncCall("getInputValueById", {nullptr, "n3", "square"}) +
      syncCall("getInputFocusById", {nullptr, "n3", "square"});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 5u);
  // A boolean answers bare, as "false" or "true". Text answers as a JSON string with its quotes,
  // as "\"Ada\"" shows.
  EXPECT_EQ(answers[0], "false");
  EXPECT_EQ(answers[1], "true");
  EXPECT_EQ(answers[2], "\"Ada\"");
  EXPECT_EQ(answers[3], "null");
  EXPECT_EQ(answers[4], "false");
}

// Window "w1" loads a blue page and is shown. The script waits on its "shown" callback before any
// bar is attached, so the bars are drawn on a visible window.
TEST(NativeViewsHostAppTest, TitleBarsWindowChildrenAndAnimations) {
  const fs::path bar = omvi::testing::sandbox() / "bar.png";
  const fs::path rebar = omvi::testing::sandbox() / "rebar.png";
  // Margin 0 lets the blue body reach the edges, so the window centre reads blue under the bar.
  const std::string blue =
      "<html><body style=\"margin: 0; background-color: rgb(0, 0, 255)\"></body></html>";
  const Json redTag = Json::array({{{"tag", "rect"}, {"color", "#FF0000"}}});
  // Four sync answers are expected: the missing "lost" bar, w1's children, n5's visibility, and
  // n5's description after the animation.
  PageScript script =
      windowCall("NWindow", {"w1", {nullptr, {{"id", "main"}}}}) +
      windowCall("loadData", {"w1", {blue}}) + line({{"wait", "idle"}}) +
      windowCall("show", {"w1", {"none", 0, nullptr, "shown"}}) +
      line({{"wait", "callback"}, {"callback", "shown"}}) +
      // Without a window id nothing is made.
      call("Navigationbar", {"lost", "nb0", {{"backgroundColor", "#00FF00"}}}) +
      call("Navigationbar",
           {"bar", "nb", {{"backgroundColor", "#00FF00"}, {"tags", redTag}}, "w1"}) +
      line({{"wait", "idle"}}) + line({{"screenshot", bar.string()}}) +
      // An existing bar only takes the new options; their items are not drawn.
      call("Navigationbar", {"bar",
                             "nb",
                             {{"backgroundColor", "#FFFFFF"},
                              {"tags", Json::array({{{"tag", "rect"}, {"color", "#00FF00"}}})}},
                             "w1"}) +
      line({{"wait", "idle"}}) + line({{"screenshot", rebar.string()}}) +
      syncCall("getViewById", {"lost"}) +
      // The window plug-in reaches the views by their native id.
      call("View", {"child", "n5", kTopHalf}) +
      windowCall("appendNativeView", {"w1", {"NativeObj", "n5"}}) + line({{"wait", "idle"}}) +
      windowSyncCall("getSubNViews", {"w1"}) + syncCall("isVisible", {nullptr, "n5"}) +
      // A free animation answers 0 at its end.
      call("view_animate",
           {nullptr, "n5", {{"styles", {{"left", "50%"}}}, {"duration", 500}}, "moved"}) +
      line({{"advance", 1}}) + line({{"wait", "callback"}, {"callback", "moved"}}) +
      // An id that names no view is answered at once.
      call("view_animate",
           {nullptr, "nobody", {{"styles", {{"left", "50%"}}}, {"duration", 500}}, "noView"}) +
      syncCall("getViewById", {"child"});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  // The bar's own colour is replaced by the red it draws, at the window's top.
  EXPECT_EQ(pixelAt(bar, 0.5, 0.05), kRed);
  // The bar covers only the top, so the page shows at the centre.
  EXPECT_EQ(pixelAt(bar, 0.5, 0.5), kBlue);
  // Red still shows after the second call with a white background and green items, which bears out
  // that the existing bar keeps its first drawing.
  EXPECT_EQ(pixelAt(rebar, 0.5, 0.05), kRed);
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], "null");
  // The children's shape is not pinned, so n5 is searched for in the raw text.
  Json children = Json::parse(answers[1]);
  ASSERT_TRUE(children.is_array());
  EXPECT_NE(answers[1].find("n5"), std::string::npos) << answers[1];
  // n5 was never shown, yet it answers visible once appended to the window.
  EXPECT_EQ(answers[2], "true");
  EXPECT_EQ(run.answer("moved")["message"], 0);
  // After the animation ends, the view's description keeps the target left of 50%.
  EXPECT_EQ(Json::parse(answers[3])["styles"]["left"], "50%");
  // answers() gathers every answer for the id. A size of 1 shows the unknown id is answered once,
  // with an error of code -1.
  const auto noView = run.answers("noView");
  ASSERT_EQ(noView.size(), 1u);
  EXPECT_EQ(noView[0].value("status", 0), 2);
  EXPECT_EQ(noView[0]["message"],
            (Json{{"code", -1}, {"message", "Operation failed: no view has the id"}}));
}

// Whether any pixel of the region (fractions of the screenshot) is dark, as text is.
bool hasDarkPixel(const fs::path& png, double x0, double y0, double x1, double y1) {
  // A missing or unreadable file gives false, so the expectation fails instead of reading an empty
  // image.
  auto image = ui::Image::imageWithContentsOfFile(png);
  if (!image) return false;
  auto cg = image->CGImage();
  // The start is truncated to an int, and the end is compared as a double, inclusive. On a height
  // of 1000, y0 0.25 starts at row 249 and y1 0.5 stops at row 499.
  for (int y = static_cast<int>(y0 * (cg->height() - 1)); y <= y1 * (cg->height() - 1); ++y) {
    for (int x = static_cast<int>(x0 * (cg->width() - 1)); x <= x1 * (cg->width() - 1); ++x) {
      cg::Pixel p = cg->pixelAt(x, y);
      // Only pixels with all three channels below 100 count. Black text counts, while white, red,
      // green and blue backgrounds never do.
      if (p.r < 100 && p.g < 100 && p.b < 100) return true;
    }
  }
  return false;
}

// Each picture and text lands in its own quarter of the top-half view. The red image takes the
// left quarter, and the text checks search whole regions for any dark pixel, since glyph positions
// are not fixed.
TEST(NativeViewsHostAppTest, ImagesAndTextsWithAFontFile) {
  const fs::path doc = omvi::testing::sandbox() / "data" / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  // The font is copied into the documents so "_doc/brand-face.ttf" resolves inside the app's
  // sandbox.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", doc / "brand-face.ttf");
  std::vector<std::uint8_t> red(20 * 20 * 4);
  // Pixels in memory are blue, green, red, alpha.
  for (std::size_t i = 0; i < red.size(); i += 4) {
    red[i + 2] = 255;
    red[i + 3] = 255;
  }
  // 80 bytes per row matches 20 pixels of 4 bytes each.
  auto png = ui::ImagePNGRepresentation(
      *ui::Image::imageWithCGImage(cg::Image::createWithPixels(20, 20, red.data(), 80)));
  // The PNG data is dereferenced when written, so a failed encoding stops the test here.
  ASSERT_TRUE(png);
  std::ofstream(doc / "red.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  const fs::path shot = omvi::testing::sandbox() / "drawn.png";
  Json styles = kTopHalf;
  styles["backgroundColor"] = "#FFFFFF";
  const Json text = {{"fontSrc", "_doc/brand-face.ttf"}, {"size", "40px"}, {"color", "#000000"}};
  const Json tags = Json::array(
      {// No kind: an image.
       {{"src", "_doc/red.png"},
        {"position", {{"top", "0px"}, {"left", "0px"}, {"width", "25%"}, {"height", "50%"}}}},
       {{"tag", "font"},
        {"text", "Wg"},
        {"textStyles", text},
        {"position", {{"top", "0px"}, {"left", "50%"}, {"width", "50%"}, {"height", "50%"}}}}});
  PageScript script =
      call("View", {"drawn", "n7", styles, tags}) + call("show", {nullptr, "n7"}) +
      // Four arguments: no drawing id; the same font file again.
      call("drawText", {nullptr,
                        "n7",
                        "Wg",
                        {{"top", "50%"}, {"left", "50%"}, {"width", "50%"}, {"height", "50%"}}}) +
      call("drawRichText", {nullptr,
                            "n7",
                            "<b>Wg</b>",
                            {{"top", "50%"}, {"left", "0px"}, {"width", "50%"}, {"height", "50%"}},
                            text,
                            "rich"}) +
      line({{"wait", "idle"}}) + line({{"screenshot", shot.string()}});
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(pixelAt(shot, 0.1, 0.1), kRed);
  // x 0.4 lies between the image, which ends at 0.25, and the text, which starts at 0.5, so only
  // the white background shows.
  EXPECT_EQ(pixelAt(shot, 0.4, 0.1), kWhite);
  EXPECT_TRUE(hasDarkPixel(shot, 0.5, 0.0, 1.0, 0.25));
  // This region is view y 50–100% on the right, where drawText put "Wg" without text styles.
  EXPECT_TRUE(hasDarkPixel(shot, 0.5, 0.25, 1.0, 0.5));
  EXPECT_TRUE(hasDarkPixel(shot, 0.0, 0.25, 0.5, 0.5));
}

// Fontconfig's and pango's caches are freed as hostapp ends, so the leak checker finds nothing to
// suppress (matching a leak against the suppressions starts the symbolizer, at every exit).
TEST(NativeViewsHostAppTest, DrawingTextLeavesNoLeakToSuppressAtExit) {
#ifndef OMVI_LEAK_CHECKED
  // GTEST_SKIP returns from the test, so the rest runs only when OMVI_LEAK_CHECKED is defined.
  GTEST_SKIP() << "leaks are checked in the sanitizer build";
#endif
  const fs::path doc = omvi::testing::sandbox() / "data" / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", doc / "brand-face.ttf");
  const fs::path shot = omvi::testing::sandbox() / "text.png";
  Json styles = kTopHalf;
  styles["backgroundColor"] = "#FFFFFF";
  const Json tags = Json::array(
      {{{"tag", "font"},
        {"text", "Wg"},
        {"position", {{"top", "0px"}, {"left", "0px"}, {"width", "50%"}, {"height", "50%"}}}}});
  const Json fromFile = {
      {"fontSrc", "_doc/brand-face.ttf"}, {"size", "40px"}, {"color", "#000000"}};
  PageScript script =
      call("View", {"text", "n8", styles, tags}) + call("show", {nullptr, "n8"}) +
      call("drawRichText", {nullptr,
                            "n8",
                            "<b>Wg</b>",
                            {{"top", "0px"}, {"left", "50%"}, {"width", "50%"}, {"height", "50%"}},
                            fromFile,
                            "rich"}) +
      line({{"wait", "idle"}}) + line({{"screenshot", shot.string()}});
  omvi::testing::PlayOptions options;
  // detect_leaks=1 is appended to whatever options the environment already sets, so later entries
  // win over earlier ones.
  options.shellPrefix = "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=1\"; ";
  HostRun run = script.play(options);
  ASSERT_EQ(run.status, 0) << run.errors;
  // Text from the tag and from the font file must both be drawn, so both paths are exercised
  // before the app exits.
  EXPECT_TRUE(hasDarkPixel(shot, 0.0, 0.0, 0.5, 0.25));
  EXPECT_TRUE(hasDarkPixel(shot, 0.5, 0.0, 1.0, 0.25));
  // Neither text appearing means the leak checker matched no suppression and reported no leak.
  EXPECT_EQ(run.errors.find("Suppressions used"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("LeakSanitizer"), std::string::npos) << run.errors;
}

TEST(NativeViewsHostAppTest, ImageSliderViewsTakeAndCountImages) {
  const fs::path doc = omvi::testing::sandbox() / "data" / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  // Byte 0 is blue and byte 2 is red, as memory order is blue, green, red, alpha. 64 bytes per row
  // is 16 pixels of 4 bytes.
  auto writePng = [&](const char* name, std::uint8_t blue, std::uint8_t red) {
    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = blue;
      pixels[i + 2] = red;
      pixels[i + 3] = 255;
    }
    auto png = ui::ImagePNGRepresentation(
        *ui::Image::imageWithCGImage(cg::Image::createWithPixels(16, 16, pixels.data(), 64)));
    std::ofstream(doc / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
  };
  writePng("red.png", 0, 255);
  writePng("blue.png", 255, 0);
  const fs::path shot = omvi::testing::sandbox() / "slider.png";
  Json styles = kTopHalf;
  styles["images"] = Json::array({"_doc/red.png"});
  styles["indicator"] = 0;
  // The fifth argument makes the view an ImageSlider with no tags, while "plain" is an ordinary
  // view. Only s1 is shown, and the screenshot is taken before images are added.
  PageScript script =
      call("View", {"slides", "s1", styles, nullptr, "ImageSlider"}) +
      call("View", {"plain", "p1", kTopHalf}) + call("show", {nullptr, "s1"}) +
      line({{"wait", "idle"}}) + line({{"screenshot", shot.string()}}) +
      syncCall("currentImageIndex", {nullptr, "s1"}) +
      syncCall("currentImageIndex", {nullptr, "p1"}) +
      syncCall("currentImageIndex", {nullptr, "none"}) + syncCall("getViewById", {"slides"}) +
      call("addImages", {nullptr, "s1", Json::array({"_doc/blue.png"})}) +
      // Not an array: nothing changes.
      call("setImages", {nullptr, "s1", "_doc/blue.png"}) + line({{"wait", "idle"}});
  // The images added or set afterwards are not drawn in any screenshot. Status 0 only shows the
  // app ran to the end after them.
  HostRun run = script.play();
  ASSERT_EQ(run.status, 0) << run.errors;
  auto answers = run.syncAnswers();
  ASSERT_EQ(answers.size(), 4u);
  // The slider starts at index 0. An ordinary view and an unknown id both answer "null".
  EXPECT_EQ(answers[0], "0");
  EXPECT_EQ(answers[1], "null");
  EXPECT_EQ(answers[2], "null");
  EXPECT_EQ(Json::parse(answers[3])["type"], "ImageSlider");
  // The first image fills the slider's half of the screen.
  EXPECT_EQ(pixelAt(shot, 0.5, 0.25), kRed);
  // The slider has only the top half, so red does not reach screen y 0.75.
  EXPECT_NE(pixelAt(shot, 0.5, 0.75), kRed);
}

}  // namespace

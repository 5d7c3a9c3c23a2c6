// editor-lab page scripts: the toolkit's components on screen, their outputs decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/EditingResources.h"
#include "editor/toolkit/MZFilterSuite.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "testing/MediaClip.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;
using omvi::testing::PageScript;

// Fixture for the editor lab. Each test gets a sandbox data folder with a document folder inside
// it. Tests write their inputs into the document folder and name them to the host as
// "_doc/<name>". They then read the host's outputs back from the same folder.
class ToolkitLabTest : public ::testing::Test {
 protected:
  // Builds data/apps/omviapp/doc under the sandbox. Nested folders are created in one call. The
  // host is later started with data_ as its data root, so anything a test writes to doc_ is what
  // "_doc/..." resolves to.
  void SetUp() override {
    data_ = omvi::testing::sandbox() / "data";
    doc_ = data_ / "apps" / "omviapp" / "doc";
    fs::create_directories(doc_);
  }

  // Writes raw bytes and replaces any existing file. The stream is a temporary that is closed at
  // the end of the statement, so the file is complete on disk before the next line runs.
  void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(doc_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Encodes the image as PNG through a UI image, so inputs go through the same encoder the
  // platform uses, then writes it into the document folder.
  void writePng(const std::string& name, const cg::ImageRef& image) {
    writeFile(name, *ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(image)));
  }
  // Opens an image source for any path, not only doc_; tests also use it for screenshots saved
  // elsewhere in the sandbox.
  std::shared_ptr<cg::ImageSource> read(const fs::path& path) {
    return cg::ImageSource::createWithFile(path);
  }

  // Each call waits for its answer; the script ends idle.
  omvi::testing::HostRun play(const std::vector<std::pair<std::string, Json>>& calls,
                              const std::vector<PageScript>& more = {}) {
    // The i-th entry of more is appended right after the i-th call, so a screenshot or advance
    // lands between that call's answer and the next call. Entries beyond the number of calls are
    // never used. Tests read the answers as cb1, cb2, … in call order.
    PageScript script;
    std::size_t n = 0;
    for (const auto& [action, options] : calls) {
      script.call("ToolkitLab", action, options, 60);
      if (n < more.size()) script += more[n];
      ++n;
    }
    return run(script);
  }
  // Plays a finished script against the editor lab host, with data_ as its data root. The result
  // holds each call's answer and the host's errors.
  omvi::testing::HostRun run(const PageScript& script) {
    return script.play({.hostapp = OMVI_EDITOR_LAB_PATH, .data = data_});
  }

  // data_ is the root handed to the host; doc_ is the document folder beneath it that "_doc/"
  // names.
  fs::path data_, doc_;
};

// Returns the status field of one callback's answer. Across these tests 1 marks a call that did
// its work and 2 a call that was refused.
Json statusOf(const omvi::testing::HostRun& run, const std::string& cb) {
  return run.answer(cb)["status"];
}

// One source picture, two good filters and three bad requests in one run. The quadrant picture is
// red top-left, green top-right, blue bottom-left and white bottom-right.
TEST_F(ToolkitLabTest, FilterOutputsAndBadInput) {
  writePng("in.png", graphics_test::quadrantImage(40, 20));
  writeFile("junk.png", {1, 2, 3});
  // The out/ subfolder is never created by the test, so a passing first call shows the host made
  // it for the destination.
  auto run = play(
      {{"filterImage", {{"src", "_doc/in.png"}, {"type", 11}, {"dst", "_doc/out/inverted.png"}}},
       {"filterImage", {{"src", "_doc/in.png"}, {"type", 5}, {"dst", "_doc/mono.png"}}},
       {"filterImage", {{"src", "_doc/junk.png"}, {"type", 1}, {"dst", "_doc/a.png"}}},
       {"filterImage", {{"src", "_doc/in.png"}, {"type", 40}, {"dst", "_doc/b.png"}}},
       {"filterImage", {{"dst", "_doc/c.png"}}}});
  // Streaming run.errors prints the host's own errors whenever the expectation fails.
  EXPECT_EQ(statusOf(run, "cb1"), 1) << run.errors;
  EXPECT_EQ(run.answer("cb1")["message"]["name"], "Invert");
  auto inverted = read(doc_ / "out" / "inverted.png")->createImageAtIndex(0);
  // Inverting the red corner gives 0,255,255 and the white corner gives black, while alpha stays
  // at 255.
  EXPECT_EQ(inverted->pixelAt(0, 0), (cg::Pixel{0, 255, 255, 255}));
  EXPECT_EQ(inverted->pixelAt(39, 19), (cg::Pixel{0, 0, 0, 255}));
  auto mono = read(doc_ / "mono.png")->createImageAtIndex(0);
  // A grey pixel has equal channels, whatever its level, so only equality is checked here rather
  // than a value.
  cg::Pixel grey = mono->pixelAt(0, 0);
  EXPECT_EQ(grey.r, grey.g);
  EXPECT_EQ(grey.g, grey.b);
  // The three refused calls are an unreadable source, a filter type of 40, and a call with neither
  // src nor type. Each answers 2.
  for (const char* cb : {"cb3", "cb4", "cb5"}) EXPECT_EQ(statusOf(run, cb), 2) << cb;
  // A refused call must not leave even an empty file under its destination name.
  for (const char* name : {"a.png", "b.png", "c.png"})
    EXPECT_FALSE(fs::exists(doc_ / name)) << name;
}

// The file written is the filtered picture the view shows, at camera size, to the last pixel.
TEST_F(ToolkitLabTest, FilterImageWritesTheFilteredPhotoWhole) {
  // The photo is written as a JPEG at quality 0.9, so the decoded pixels differ from the gradient.
  // The expected image below is therefore built from the decoded file, not from the gradient.
  writeFile("photo.jpg",
            *ui::ImageJPEGRepresentation(
                *ui::Image::imageWithCGImage(graphics_test::gradientImage(4032, 3024)), 0.9));
  auto run = play(
      {{"filterImage", {{"src", "_doc/photo.jpg"}, {"type", 11}, {"dst", "_doc/inverted.png"}}}});
  ASSERT_EQ(statusOf(run, "cb1"), 1) << run.errors;
  EXPECT_EQ(run.answer("cb1")["message"]["width"], 4032);
  EXPECT_EQ(run.answer("cb1")["message"]["height"], 3024);
  auto source = read(doc_ / "photo.jpg")->createImageAtIndex(0);
  // Applies the same filter suite directly to the same decoded picture, so the host's file can be
  // compared pixel for pixel with no tolerance.
  auto expected = MZFilterSuiteApplyToImage(ui::Image::imageWithCGImage(source), 11)->CGImage();
  auto written = read(doc_ / "inverted.png")->createImageAtIndex(0);
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(written->width(), expected->width());
  ASSERT_EQ(written->height(), expected->height());
  // Counts every mismatching pixel and keeps the row of the first one for the failure message;
  // first stays -1 when nothing differs.
  int differing = 0, first = -1;
  for (int y = 0; y < written->height(); ++y) {
    for (int x = 0; x < written->width(); ++x) {
      if (written->pixelAt(x, y) == expected->pixelAt(x, y)) continue;
      if (differing++ == 0) first = y;
    }
  }
  EXPECT_EQ(differing, 0) << "first in row " << first;
}

// The filtered photo goes into its file as it is made; a disk that refuses the rest half way (a
// file-size limit, as a full disk) leaves no part under the name and the file that was there.
TEST_F(ToolkitLabTest, FilterImageThatCannotBeWrittenLeavesTheOldFile) {
  writeFile("photo.jpg",
            *ui::ImageJPEGRepresentation(
                *ui::Image::imageWithCGImage(graphics_test::gradientImage(4032, 3024)), 0.9));
  // Runs once with no file at the destination and once over an existing one. Both must end with
  // the directory as it was before the call.
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over a file" : "a new file");
    // Clears the file left by the previous pass so the "new file" case starts without one.
    fs::remove(doc_ / "inverted.png");
    if (existed) writeFile("inverted.png", {'o', 'l', 'd'});
    auto run = [&] {
      // Caps files at 64 << 10 = 65536 bytes. Because it is held only inside this lambda, the
      // listing and read that follow are not limited.
      omvi::testing::FileSizeLimit limit(64 << 10);
      return play({{"filterImage",
                    {{"src", "_doc/photo.jpg"}, {"type", 11}, {"dst", "_doc/inverted.png"}}}});
    }();
    EXPECT_EQ(statusOf(run, "cb1"), 2) << run.errors;
    std::vector<std::string> names;
    // Lists the whole folder so that a partial or temporary file under any other name also fails
    // the test. The names are sorted because directory order is unspecified.
    for (const auto& item : fs::directory_iterator(doc_)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> left =
        existed ? std::vector<std::string>{"inverted.png", "photo.jpg"}
                : std::vector<std::string>{"photo.jpg"};
    EXPECT_EQ(names, left);
    if (existed) {
      std::ifstream in(doc_ / "inverted.png", std::ios::binary);
      // The old three bytes must still be there unchanged, not truncated or partly overwritten.
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    }
  }
}

TEST_F(ToolkitLabTest, RedrawTurnsUpright) {
  writePng("side.png", graphics_test::quadrantImage(40, 20));
  // A 40 x 20 picture is asked for within 15 x 15 with orientation 3.
  auto run = play({{"redraw",
                    {{"src", "_doc/side.png"},
                     {"orientation", 3},
                     {"mode", 1},
                     {"width", 15},
                     {"height", 15},
                     {"dst", "_doc/small.png"}}}});
  ASSERT_EQ(statusOf(run, "cb1"), 1) << run.errors;
  // An answer of 8 x 15 rather than 15 x 8 shows the picture was turned a quarter to 20 x 40.
  // Scaling it to a height of 15 gives 20 × 15 / 40 = 7.5, answered as 8.
  EXPECT_EQ(run.answer("cb1")["message"]["width"], 8);
  EXPECT_EQ(run.answer("cb1")["message"]["height"], 15);
  auto small = read(doc_ / "small.png")->createImageAtIndex(0);
  EXPECT_EQ(small->width(), 8);
}

TEST_F(ToolkitLabTest, EveryContextTypeOnScreen) {
  writePng("in.png", graphics_test::quadrantImage(40, 20));
  // Each context type gets its own run and its own screenshot file, so a failure names the type
  // through SCOPED_TRACE.
  for (int type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    fs::path shot = omvi::testing::sandbox() / ("shot" + std::to_string(type) + ".png");
    auto run =
        play({{"showImage",
               {{"src", "_doc/in.png"}, {"contextType", type}, {"frame", {0, 0, 200, 100}}}}},
             {PageScript().waitIdle().screenshot(shot)});
    ASSERT_EQ(statusOf(run, "cb1"), 1) << run.errors;
    EXPECT_EQ(run.answer("cb1")["message"]["contextType"], type);
    auto image = read(shot)->createImageAtIndex(0);
    ASSERT_TRUE(image);
    // Converts points to screenshot pixels using a 375-point-wide screen. A width of 1125 gives
    // exactly 3. A width that is not a multiple of 375 is rounded, for example 1242 / 375 = 3.312
    // becomes 3.
    double s = image->width() / 375.0;  // the screen's scale
    if (image->width() % 375 != 0) s = std::round(s);
    // Truncates the scaled point to a whole pixel index.
    auto at = [&](double x, double y) {
      return image->pixelAt(static_cast<int>(x * s), static_cast<int>(y * s));
    };
    if (type == 4) {
      // The tiled view never scales a picture up: 40 x 20 in the middle of the frame.
      EXPECT_TRUE(graphics_test::near(at(90, 45), kRed, 8));
      EXPECT_TRUE(graphics_test::near(at(110, 45), kGreen, 8));
      EXPECT_TRUE(graphics_test::near(at(90, 55), kBlue, 8));
      EXPECT_TRUE(graphics_test::near(at(110, 55), kWhite, 8));
      // Centred in the 200 x 100 frame, the 40 x 20 picture spans x 80–120 and y 40–60. The four
      // probes above sit one in each quadrant, and (50, 25) lies outside the picture.
      EXPECT_FALSE(graphics_test::near(at(50, 25), kRed, 8)) << "outside the picture";
      continue;
    }
    // For the other types the 2:1 picture covers the 2:1 frame, so each quadrant is 100 x 50
    // points and these four points are their centres.
    EXPECT_TRUE(graphics_test::near(at(50, 25), kRed, 8));
    EXPECT_TRUE(graphics_test::near(at(150, 25), kGreen, 8));
    EXPECT_TRUE(graphics_test::near(at(50, 75), kBlue, 8));
    EXPECT_TRUE(graphics_test::near(at(150, 75), kWhite, 8));
  }
}

// A flat wide photo in the tiled view: the screenshot's row through its middle is one grey.
TEST_F(ToolkitLabTest, TheTiledViewShowsAFlatPhotoWithoutSeams) {
  // Colour 0xFF808080 is opaque grey with each channel at 128. At 12000 pixels wide the picture is
  // far wider than the screen.
  writePng("flat.png", graphics_test::solidImage(12000, 600, 0xFF808080u));
  fs::path shot = omvi::testing::sandbox() / "flat.png";
  auto run = play(
      {{"showImage", {{"src", "_doc/flat.png"}, {"contextType", 4}, {"frame", {0, 0, 375, 300}}}}},
      {PageScript().waitIdle().screenshot(shot)});
  ASSERT_EQ(statusOf(run, "cb1"), 1) << run.errors;
  auto image = read(shot)->createImageAtIndex(0);
  ASSERT_TRUE(image);
  // The scale is rounded to a whole number so that row and column indices below are exact
  // multiples.
  const int s = static_cast<int>(std::lround(image->width() / 375.0));
  // 12000 x 600 fitted into 375 x 300: 375 x 18.75 points around y = 150.
  const int y = 150 * s;
  // The centre pixel of the row is the reference. It must be close to 128 grey, and every other
  // pixel must equal it exactly.
  const cg::Pixel grey = image->pixelAt(187 * s, y);
  EXPECT_TRUE(graphics_test::near(grey, {128, 128, 128, 255}, 2));
  int off = 0;
  // Skips only the outermost pixel at each end of the row. Any seam between tiles then shows as a
  // pixel that differs from the centre.
  for (int x = 1; x < 375 * s - 1; ++x) off += image->pixelAt(x, y) != grey;
  EXPECT_EQ(off, 0) << "of " << 375 * s - 2 << " pixels";
}

TEST_F(ToolkitLabTest, GifFramesAdvanceAndRenderOutUpright) {
  // Two opaque 8 x 8 frames, red then blue, each with a 0.5 s delay.
  auto gif = cg::ImageDestination::create("com.compuserve.gif", 2);
  gif->addImage(graphics_test::solidImage(8, 8, 0xFFFF0000u), {.delayTime = 0.5});
  gif->addImage(graphics_test::solidImage(8, 8, 0xFF0000FFu), {.delayTime = 0.5});
  writeFile("anim.gif", *gif->finalize());
  // Stored sideways: shown with orientation right it is the quadrant picture.
  writePng("right.png", graphics_test::quadrantImage(40, 20)->applyingExifOrientation(8));

  fs::path before = omvi::testing::sandbox() / "before.png",
           after = omvi::testing::sandbox() / "after.png";
  // The extra steps run after the first call only: a screenshot, 1.1 s of advance, then another
  // screenshot. Both render-outs come after that.
  auto run = play(
      {{"showImage", {{"src", "_doc/anim.gif"}, {"contextType", 5}, {"frame", {0, 0, 80, 80}}}},
       {"renderOut", {{"dst", "_doc/anim-out.gif"}}},
       {"showImage", {{"src", "_doc/right.png"}, {"orientation", 3}, {"contextType", 5}}},
       {"renderOut", {{"dst", "_doc/upright.png"}}}},
      {PageScript().screenshot(before).advance(1.1).screenshot(after)});
  ASSERT_EQ(statusOf(run, "cb1"), 1) << run.errors;
  // The first answer reports how many frames the GIF has.
  EXPECT_EQ(run.answer("cb1")["message"]["frames"], 2);
  // Frame 0 stays for its own duration, then again until frame 1's has gathered.
  auto first = read(before)->createImageAtIndex(0);
  auto second = read(after)->createImageAtIndex(0);
  // Raw pixel (20, 20) lies inside the 80 x 80 point frame at any screen scale of 1 or more, so no
  // point scaling is applied.
  EXPECT_TRUE(graphics_test::near(first->pixelAt(20, 20), kRed, 8));
  EXPECT_TRUE(graphics_test::near(second->pixelAt(20, 20), kBlue, 8));
  ASSERT_EQ(statusOf(run, "cb2"), 1);
  // Rendering out the shown GIF keeps both frames.
  EXPECT_EQ(read(doc_ / "anim-out.gif")->count(), 2u);

  // The fourth answer belongs to the render of the sideways file shown with orientation 3 by the
  // third call.
  ASSERT_EQ(statusOf(run, "cb4"), 1) << run.errors;
  auto upright = read(doc_ / "upright.png")->createImageAtIndex(0);
  // The render is written upright and 40 wide. Each probe falls in one 20 x 10 quadrant, and the
  // colours are checked exactly because no screen scaling is involved.
  ASSERT_EQ(upright->width(), 40);
  EXPECT_EQ(upright->pixelAt(5, 5), kRed);
  EXPECT_EQ(upright->pixelAt(35, 5), kGreen);
  EXPECT_EQ(upright->pixelAt(5, 15), kBlue);
  EXPECT_EQ(upright->pixelAt(35, 15), kWhite);
}

// A rendered GIF keeps each frame's own delay; a frame that is not four numbers is refused
// with an answer.
TEST_F(ToolkitLabTest, RenderOutKeepsEachFramesDelayAndABadFrameIsAnswered) {
  // Three different delays, so a render that copied one delay to every frame would fail.
  const double delays[] = {0.5, 0.1, 0.3};
  auto gif = cg::ImageDestination::create("com.compuserve.gif", 3);
  const std::uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int i = 0; i < 3; ++i) {
    gif->addImage(graphics_test::solidImage(8, 8, colours[i]), {.delayTime = delays[i]});
  }
  writeFile("steps.gif", *gif->finalize());
  // The third call gives "wide" as the frame width, which is not a number.
  auto run = play(
      {{"showImage", {{"src", "_doc/steps.gif"}, {"contextType", 5}, {"frame", {0, 0, 80, 80}}}},
       {"renderOut", {{"dst", "_doc/steps-out.gif"}}},
       {"showImage", {{"src", "_doc/steps.gif"}, {"frame", {0, 0, "wide", 80}}}}});
  ASSERT_EQ(statusOf(run, "cb2"), 1) << run.errors;
  auto out = read(doc_ / "steps-out.gif");
  ASSERT_EQ(out->count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // A missing delay reads as 0 and fails against each nonzero delay; present delays must match
    // within 1e-6.
    EXPECT_NEAR(out->propertiesAtIndex(i).delayTime.value_or(0), delays[i], 1e-6);
  }
  EXPECT_EQ(statusOf(run, "cb3"), 2);
  // The refusal carries a message naming the expected frame layout.
  EXPECT_EQ(run.answer("cb3")["message"], "\"frame\" is [x, y, width, height]");
}

// Page scripts written line by line: calls wait for their answers.
struct Script : PageScript {
  // Returns the callback id of the call. The test keeps it and later looks up that call's answer
  // in the run.
  std::string call(const std::string& action, const Json& options = Json::object()) {
    return PageScript::call("ToolkitLab", action, options, 60);
  }
};

class StickerCanvasLabTest : public ToolkitLabTest {
 protected:
  // Converts points to pixels using the screenshot width over 375, without the rounding that
  // EveryContextTypeOnScreen applies.
  static cg::Pixel at(const cg::Image& shot, double x, double y) {
    double s = shot.width() / 375.0;
    return shot.pixelAt(static_cast<int>(x * s), static_cast<int>(y * s));
  }
};

TEST_F(StickerCanvasLabTest, StickerOnScreenLosesItsFrameAfterFourSecondsAndTheCoachMarkComesOnce) {
  writePng("sticker.png", graphics_test::solidImage(90, 90, 0xFFFF0000u));
  fs::path before = omvi::testing::sandbox() / "before.png",
           after = omvi::testing::sandbox() / "after.png";
  Script script;
  script.call("showStickerCanvas");
  std::string added = script.call("addSticker", {{"image", "_doc/sticker.png"}});
  std::string state = script.call("stickerState");
  script.line({{"tap", Json::array({20, 20})}});  // moves past the only tip
  script.line({{"advance", 0.3}});
  script.line({{"screenshot", before.string()}});
  // Four seconds on top of the earlier 0.3 s takes the sticker past the point where it loses its
  // frame.
  script.line({{"advance", 4}});
  script.line({{"screenshot", after.string()}});
  std::string later = script.call("stickerState");
  auto first = run(script);
  ASSERT_EQ(statusOf(first, added), 1) << first.errors;
  EXPECT_EQ(first.answer(added)["message"]["coachMark"], true);
  Json sticker = first.answer(state)["message"]["stickers"][0];
  // x 187.5 is half the 375-point width, so the new sticker is centred horizontally.
  EXPECT_EQ(sticker["center"], Json::array({187.5, 406}));
  EXPECT_EQ(sticker["active"], true);
  EXPECT_EQ(first.answer(state)["message"]["selected"], true);
  EXPECT_EQ(first.answer(later)["message"]["stickers"][0]["active"], false);

  // The sticker where the state says; its handle on the content's bottom-right corner until it
  // deactivates.
  Json size = first.answer(added)["message"]["displaySize"];
  double scale = sticker["scale"].get<double>();
  // The handle sits half the framed size from the centre on both axes. The frame is 40 points
  // wider than the content, scaled. For example, a display width of 90 at scale 1 gives (90 + 40)
  // / 2 = 65.
  double corner = (size[0].get<double>() + 40) * scale / 2;
  auto shotBefore = read(before)->createImageAtIndex(0),
       shotAfter = read(after)->createImageAtIndex(0);
  ASSERT_TRUE(shotBefore && shotAfter);
  EXPECT_TRUE(graphics_test::near(at(*shotBefore, 187.5, 406), kRed, 8));
  EXPECT_TRUE(graphics_test::near(at(*shotAfter, 187.5, 406), kRed, 8));
  cg::Pixel handle = at(*shotBefore, 187.5 + corner, 406 + corner);
  cg::Pixel gone = at(*shotAfter, 187.5 + corner, 406 + corner);
  // Before deactivation the handle pixel is bright. After it the same spot is close to black.
  EXPECT_GT(handle.r + handle.g + handle.b, 150);
  EXPECT_LT(gone.r + gone.g + gone.b, 30);

  // A second run on the same data: no coach mark.
  Script again;
  again.call("showStickerCanvas");
  std::string second = again.call("addSticker", {{"image", "_doc/sticker.png"}});
  auto rerun = run(again);
  ASSERT_EQ(statusOf(rerun, second), 1) << rerun.errors;
  EXPECT_EQ(rerun.answer(second)["message"]["coachMark"], false);
}

TEST_F(StickerCanvasLabTest, DroppedOnTheRedRemoveTargetTheStickerIsDeleted) {
  writePng("sticker.png", graphics_test::solidImage(90, 90, 0xFF0000FFu));
  fs::path over = omvi::testing::sandbox() / "over.png";
  Script script;
  script.call("showStickerCanvas");
  script.call("addSticker", {{"image", "_doc/sticker.png"}});
  script.line({{"tap", Json::array({20, 20})}});
  script.line({{"advance", 0.3}});
  // The finger goes down on the sticker's centre, moves 26 points up, then moves into the remove
  // target.
  script.line({{"touchDown", Json::array({Json::array({187.5, 406})})}});
  script.line({{"touchMove", Json::array({Json::array({0, Json::array({187.5, 380})})})}});
  script.line({{"touchMove", Json::array({Json::array({0, Json::array({187.5, 730})})})}});
  script.line({{"advance", 0.3}});
  std::string during = script.call("stickerState");
  script.line({{"screenshot", over.string()}});
  script.line({{"touchUp", Json::array({0})}});
  std::string afterwards = script.call("stickerState");
  auto result = run(script);
  ASSERT_EQ(statusOf(result, during), 1) << result.errors;
  Json target = result.answer(during)["message"]["removeTarget"];
  // The target spans x 112.5–262.5 and y 682–782, so the finger at (187.5, 730) is inside it.
  EXPECT_EQ(target["frame"], Json::array({112.5, 682, 150, 100}));
  EXPECT_EQ(target["selected"], true);
  auto shot = read(over)->createImageAtIndex(0);
  ASSERT_TRUE(shot);
  // (116, 690) is just inside the target's top-left corner and must show its red.
  EXPECT_TRUE(graphics_test::near(at(*shot, 116, 690), (cg::Pixel{218, 73, 76, 255}), 12));
  // Lifting the finger over the target empties the sticker list and clears the selection.
  EXPECT_EQ(result.answer(afterwards)["message"]["stickers"], Json::array());
  EXPECT_EQ(result.answer(afterwards)["message"]["selected"], false);
}

// Dragged wholly off the canvas, a sticker glides back to the middle once the finger lifts.
TEST_F(StickerCanvasLabTest, DroppedOffTheCanvasTheStickerGlidesBack) {
  writePng("sticker.png", graphics_test::solidImage(90, 90, 0xFFFF0000u));
  fs::path away = omvi::testing::sandbox() / "away.png",
           back = omvi::testing::sandbox() / "back.png";
  Script script;
  script.call("showStickerCanvas");
  script.call("addSticker", {{"image", "_doc/sticker.png"}});
  script.line({{"tap", Json::array({20, 20})}});
  script.line({{"advance", 0.3}});
  script.line({{"touchDown", Json::array({Json::array({187.5, 406})})}});
  script.line({{"touchMove", Json::array({Json::array({0, Json::array({300, 406})})})}});
  // x 787.5 is 600 points right of the screen's centre, well past the 375-point width.
  script.line({{"touchMove", Json::array({Json::array({0, Json::array({787.5, 406})})})}});
  script.line({{"advance", 0.1}});
  std::string dragged = script.call("stickerState");
  script.line({{"screenshot", away.string()}});
  script.line({{"touchUp", Json::array({0})}});
  // The 0.3 s advance gives the glide back time to finish before the screenshot and state call.
  script.line({{"advance", 0.3}});
  script.line({{"screenshot", back.string()}});
  std::string state = script.call("stickerState");
  auto result = run(script);
  ASSERT_EQ(statusOf(result, state), 1) << result.errors;
  EXPECT_EQ(result.answer(dragged)["message"]["stickers"][0]["center"], Json::array({787.5, 406}));
  EXPECT_EQ(result.answer(state)["message"]["stickers"][0]["center"], Json::array({187.5, 406}));
  auto shotAway = read(away)->createImageAtIndex(0), shotBack = read(back)->createImageAtIndex(0);
  ASSERT_TRUE(shotAway && shotBack);
  // Probes left, centre and right of the screen. None may show the sticker's red while it is off
  // the canvas.
  for (double x : {60.0, 187.5, 330.0}) {
    cg::Pixel p = at(*shotAway, x, 406);
    EXPECT_FALSE(p.r > 200 && p.g < 60) << "no sticker on screen at " << x;
  }
  EXPECT_TRUE(graphics_test::near(at(*shotBack, 187.5, 406), kRed, 8));
}

TEST_F(StickerCanvasLabTest, GifFramesAndAVideoThatLoops) {
  auto gif = cg::ImageDestination::create("com.compuserve.gif", 2);
  cg::ImageDestinationFrameProperties half;
  half.delayTime = 0.5;
  gif->addImage(graphics_test::solidImage(8, 8, 0xFFFF0000u), half);
  gif->addImage(graphics_test::solidImage(8, 8, 0xFF00FF00u), half);
  writeFile("anim.gif", *gif->finalize());
  // Writes a default clip, which the trailing comment gives as one second with pictures only.
  omvi::testing::media::VideoClip clip;
  omvi::testing::media::writeVideo(doc_ / "clip.mp4", clip);  // 1 s, pictures only

  fs::path red = omvi::testing::sandbox() / "red.png",
           green = omvi::testing::sandbox() / "green.png";
  fs::path video = omvi::testing::sandbox() / "video.png";
  Script script;
  script.call("showGif", {{"src", "_doc/anim.gif"}, {"frame", {0, 0, 80, 80}}});
  // Red at 0.6 s and green at 1.1 s place the switch between those times, after the first frame's
  // own 0.5 s.
  script.line({{"advance", 0.6}});
  script.line({{"screenshot", red.string()}});
  script.line({{"advance", 0.5}});
  script.line({{"screenshot", green.string()}});
  script.call("showVideo", {{"src", "_doc/clip.mp4"}, {"frame", {0, 100, 375, 300}}});
  // Waiting for idle lets the video load before its state is asked for.
  script.line({{"wait", "idle"}});
  std::string ready = script.call("videoState");
  // Advancing 1.5 s runs past the end of the one-second clip. A reported time under 0.9 with
  // playing still true shows it started over instead of stopping.
  script.line({{"advance", 1.5}});
  std::string looped = script.call("videoState");
  script.line({{"screenshot", video.string()}});
  auto result = run(script);
  EXPECT_TRUE(graphics_test::near(at(*read(red)->createImageAtIndex(0), 40, 40), kRed, 8));
  EXPECT_TRUE(graphics_test::near(at(*read(green)->createImageAtIndex(0), 40, 40), kGreen, 8));
  ASSERT_EQ(statusOf(result, ready), 1) << result.errors;
  EXPECT_EQ(result.answer(ready)["message"]["status"], 1);
  EXPECT_EQ(result.answer(ready)["message"]["playing"], true);
  EXPECT_NEAR(result.answer(ready)["message"]["duration"].get<double>(), 1.0, 0.05);
  EXPECT_EQ(result.answer(looped)["message"]["playing"], true);
  EXPECT_LT(result.answer(looped)["message"]["time"].get<double>(), 0.9);
  cg::Pixel middle = at(*read(video)->createImageAtIndex(0), 187.5, 250);
  EXPECT_GT(middle.r + middle.g + middle.b, 30);  // the clip's picture, not the black stage
}

TEST_F(StickerCanvasLabTest, TipsShownAsOftenAsAsked) {
  Script script;
  // The first and second requests are identical; only the first may add an overlay.
  std::string once = script.call("showTips", {{"rects", {{300, 700, 40, 30}}}, {"tips", {"Here"}}});
  std::string twice =
      script.call("showTips", {{"rects", {{300, 700, 40, 30}}}, {"tips", {"Here"}}});
  // A rect of two numbers instead of four is refused with status 2.
  std::string bad = script.call("showTips", {{"rects", {{1, 2}}}, {"tips", {"Here"}}});
  auto result = run(script);
  EXPECT_EQ(result.answer(once)["message"]["coachMark"], true) << result.errors;
  // The overlay of the first request is still there, and no second one came.
  EXPECT_EQ(result.answer(twice)["message"]["overlays"], 1);
  EXPECT_EQ(statusOf(result, bad), 2);
}

TEST_F(StickerCanvasLabTest, TextStickersAndEditDataRoundTrip) {
  writePng("sticker.png", graphics_test::solidImage(30, 30, 0xFF00FF00u));
  fs::path shot = omvi::testing::sandbox() / "text.png";
  Script script;
  script.call("showStickerCanvas");
  std::string text =
      script.call("addSticker", {{"text", "Hello"}, {"colorIndex", 2}, {"background", true}});
  // Colour index 20 is refused, while index 2 above is accepted.
  std::string wrong = script.call("addSticker", {{"text", "Hi"}, {"colorIndex", 20}});
  // The tap at (20, 20) and the 0.3 s advance come before the screenshot of the text sticker.
  script.line({{"tap", Json::array({20, 20})}});
  script.line({{"advance", 0.3}});
  script.line({{"screenshot", shot.string()}});
  std::string image = script.call("addSticker", {{"image", "_doc/sticker.png"}});
  std::string before = script.call("stickerState");
  std::string trip = script.call("roundTripStickers");
  std::string after = script.call("stickerState");
  auto result = run(script);
  ASSERT_EQ(statusOf(result, text), 1) << result.errors;
  EXPECT_EQ(statusOf(result, wrong), 2);
  EXPECT_EQ(statusOf(result, image), 1);
  // The text's box behind it in the chosen colour, around the canvas's middle.
  Json size = result.answer(text)["message"]["displaySize"];
  // The text box must be wider than 40 points, so the probe 10 points inside its left edge stays
  // on the box and off the text.
  EXPECT_GT(size[0].get<double>(), 40);
  auto picture = read(shot)->createImageAtIndex(0);
  ASSERT_TRUE(picture);
  EXPECT_TRUE(graphics_test::near(at(*picture, 187.5 - size[0].get<double>() / 2 + 10, 406),
                                  (cg::Pixel{235, 51, 16, 255}), 12))
      << "the text bar's third colour";

  // Round-tripping the edit data restores both stickers. The text and image stickers are compared
  // by index before and after.
  ASSERT_EQ(result.answer(trip)["message"]["count"], 2);
  Json was = result.answer(before)["message"]["stickers"],
       is = result.answer(after)["message"]["stickers"];
  ASSERT_EQ(is.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(is[i]["scale"].get<double>(), was[i]["scale"].get<double>(), 1e-6) << i;
    EXPECT_EQ(is[i]["center"], was[i]["center"]) << i;
    // Restored stickers come back inactive, and none is selected, even though scale and centre are
    // kept.
    EXPECT_EQ(is[i]["active"], false) << i;
  }
  EXPECT_EQ(result.answer(after)["message"]["selected"], false);
}
}  // namespace

namespace {

namespace fs = std::filesystem;

// Installs the editing resources into an app folder and checks that the toolkit's lookups then
// find images, stickers and texts.
TEST(EditingResourcesTest, TheAppShipsTheEditingBundleAndTexts) {
  fs::path app = omvi::testing::sandbox() / "App.app";
  fs::create_directories(app / "QNMediaEditingController.bundle");
  // A resource already there stays as it is.
  std::ofstream(app / "QNMediaEditingController.bundle" / "EditImageTextBG.png") << "mine";
  // Installing twice must not fail or change what the first install put there.
  app::installEditingResources(app);
  app::installEditingResources(app);  // harmless to repeat

  auto image = VexlorEditing::MZME_imageNamed("EditImageTextBG.png");
  ASSERT_TRUE(image);
  // The named image loads at scale 2 and 24 x 24 points.
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->size(), (cg::Size{24, 24}));
  std::ifstream mine(app / "QNMediaEditingController.bundle" / "EditImageTextBG.png");
  // The file written before installing still holds "mine", so install never overwrote it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
  EXPECT_TRUE(VexlorEditing::MZME_brushImageNamed("EditImageStampBrushHeart.png"));
  EXPECT_TRUE(VexlorEditing::MZME_audioTrackImageNamed("EditImageSelectd.png"));
  ASSERT_TRUE(VexlorEditing::MZME_stickersPath());
  // The folder is listed file by file: each sample sticker once.
  EXPECT_EQ(std::distance(fs::directory_iterator(*VexlorEditing::MZME_stickersPath()),
                          fs::directory_iterator()),
            3);
  EXPECT_EQ(VexlorEditing::MZME_localizedStringForKey("_MZME_oKButtonTitle"), "OK");
  // A second argument does not change the text returned for a known key.
  EXPECT_EQ(VexlorEditing::MZME_localizedStringForKey("_MZME_cancelButtonTitle", "ignored"),
            "Cancel");
  // Every filter the bars name reads as a word.
  for (unsigned long type = 0; type <= 12; ++type) {
    const std::string name = MZFilterSuiteDisplayName(type);
    EXPECT_EQ(VexlorEditing::MZME_localizedStringForKey("_MZME_filter_" + name), name);
  }
  // Other texts come back as asked.
  EXPECT_EQ(VexlorEditing::MZME_localizedStringForKey("16x9"), "16x9");
}

}  // namespace

// The gallery's preview pager played through hostapp: opened from a thumbnail, confirmed with the
// full-size choice, edited in the photo editor, and a video page playing on the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/Url.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "testing/MediaClip.h"
#include "testing/MediaProbe.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/plugins/gallery/GalleryFiles.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;
using omvi::testing::exec;
using omvi::testing::HostRun;
using namespace gallery_test;

// The default device: 375 x 812 points at scale 3, a 44-point status bar and home indicator.
constexpr double kPreviewScale = 3;
constexpr double kPreviewWidth = 375;
constexpr double kPreviewHeight = 812;

// Converts a point position to the screenshot's pixel grid by multiplying by the scale of 3 and
// truncating, so the screen centre (187.5, 406) reads pixel (562, 1218).
cg::Pixel previewPixelAt(const cg::ImageRef& image, double x, double y) {
  return image->pixelAt(static_cast<int>(x * kPreviewScale), static_cast<int>(y * kPreviewScale));
}

// Three photos told apart by colour and a short video; the camera roll lists them oldest first.
struct PreviewLibrary {
  // Each PreviewLibrary reuses the same "preview" folder under the sandbox, and the constructor
  // wipes it first, so every test starts from the same four seed files.
  fs::path work = omvi::testing::sandbox() / "preview";
  fs::path seed = work / "seed";

  PreviewLibrary() {
    fs::remove_all(work);
    // The four names sort a, b, c, d, and the dates rise a day at a time, so item order, oldest
    // first, is red, green, blue, then the clip.
    photos::write(seed / "a_red.jpg", photos::jpeg(800, 600, 1, "2021:01:01 00:00:00", 0xFFCC2020));
    photos::write(seed / "b_green.jpg",
                  photos::jpeg(800, 600, 1, "2021:01:02 00:00:00", 0xFF20CC20));
    photos::write(seed / "c_blue.jpg",
                  photos::jpeg(800, 600, 1, "2021:01:03 00:00:00", 0xFF2020CC));
    omvi::testing::media::writeVideo(seed / "d_clip.mp4", photos::clip(64, 48, 25, 50));
  }

  // Every play starts from this seed folder, so each call to play sees the library as the
  // constructor wrote it and not as an earlier run left it.
  HostRun play(const PageScript& script) { return playSeeded(work, seed, script); }
};

// The same pick request opens the grid in every test, and the answers are read back under the
// callback name "cb".
const Json kOpenPreview = {"cb", {{"multiple", true}, {"maximum", 3}, {"filter", "none"}}, "max"};

// The grid's cells in item order (oldest first: red, green, blue, the video).
std::vector<std::vector<double>> gridCells(PreviewLibrary& library) {
  // A separate run only to measure the grid; the tests then replay the pick from scratch and tap
  // these rectangles, which relies on the layout being the same on every run.
  HostRun run = library.play(exec("Gallery", "pick", kOpenPreview) + line({{"advance", 2}}) +
                             line({{"find", "QNKVAssetCell"}}));
  EXPECT_EQ(run.status, 0) << run.errors;
  std::vector<std::vector<double>> cells;
  auto finds = run.with("found");
  // With no "found" line the result is empty, and each caller's size check of 4 stops the test.
  if (finds.empty()) return cells;
  for (const auto& rect : finds[0]["found"]) cells.push_back(rect.get<std::vector<double>>());
  // Each rect is [x, y, width, height]; sorting by y and then x gives row-major order, so index 1
  // is the green photo and index 3 is the video.
  std::sort(cells.begin(), cells.end(),
            [](const auto& a, const auto& b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
  return cells;
}

// Clear of the select button in the cell's top right corner.
Json thumbnail(const std::vector<double>& cell) {
  // For a cell [0, 100, 90, 90] the tap lands at (30, 167.5), a third of the way across and three
  // quarters of the way down.
  return Json::array({cell[0] + cell[2] / 3, cell[1] + cell[3] * 3 / 4});
}

// The preview's select button, under the top bar's right end.
const Json kPreviewSelect = Json::array({kPreviewWidth - 32, 88 - 24});

// The bound is inclusive on each channel separately; the callers loosen it to 30 for photo colour
// that went through JPEG and scaling, and tighten it to 4 for flat bar colours.
bool nearPreview(const cg::Pixel& p, int r, int g, int b, int tolerance = 14) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
         std::abs(p.b - b) <= tolerance;
}

TEST(PGGalleryPreviewHostAppTest, AThumbnailOpensThePagerAndFullSizeAnswersTheOriginal) {
  PreviewLibrary library;
  // Four cells are needed because the tests below index cells[1] and cells[3].
  auto cells = gridCells(library);
  ASSERT_EQ(cells.size(), 4u);
  fs::path shot = library.work / "preview.png";
  HostRun run = library.play(
      exec("Gallery", "pick", kOpenPreview) + line({{"advance", 2}}) +
      line({{"tap", thumbnail(cells[1])}}) + line({{"advance", 1}}) +
      line({{"screenshot", shot.string()}}) + line({{"find", "QNKVPhotoPreviewView"}}) +
      line({{"find", "QNKVPhotoPreviewCell"}}) + line({{"find", "Edit"}}) +
      line({{"find", "Full image"}}) + line({{"find", "Done"}}) + line({{"tap", kPreviewSelect}}) +
      line({{"advance", 0.5}}) + line({{"tap", "Full image"}}) + line({{"tap", "Done(1)"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 60}}));
  // The five finds come back in script order: preview view, preview cell, Edit, Full image, Done.
  ASSERT_EQ(run.status, 0) << run.errors;
  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 5u);
  EXPECT_GE(finds[0]["found"].size(), 1u) << "the preview page";
  EXPECT_GE(finds[1]["found"].size(), 1u);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(finds[i]["found"].size(), 1u) << finds[i].dump();

  // The 800 x 600 photo scaled to 375 points wide is 281.25 high, and centred on y = 406 it spans
  // about 265.6 to 546.9, so y = 200 falls on the black pager above it.
  auto image = decode(shot);
  ASSERT_TRUE(image);
  // The green photo, screen-wide and centred; black pager round it.
  EXPECT_TRUE(nearPreview(previewPixelAt(image, kPreviewWidth / 2, kPreviewHeight / 2), 0x20, 0xCC,
                          0x20, 30));
  EXPECT_TRUE(nearPreview(previewPixelAt(image, 5, kPreviewHeight / 2), 0x20, 0xCC, 0x20, 30))
      << "exactly screen-wide";
  EXPECT_TRUE(nearPreview(previewPixelAt(image, kPreviewWidth / 2, 200), 0, 0, 0, 4))
      << "black above the photo";
  // The bars: dark grey over black; Done in its green.
  EXPECT_TRUE(nearPreview(previewPixelAt(image, 150, 20), 27, 27, 27, 4)) << "top bar";
  EXPECT_TRUE(nearPreview(previewPixelAt(image, 150, kPreviewHeight - 10), 31, 31, 31, 4))
      << "tool bar";
  // The Done sample is taken 4 points right and 10 points down from the top left of the rect that
  // find reported.
  auto done = finds[4]["found"][0];
  EXPECT_TRUE(nearPreview(
      previewPixelAt(image, done[0].get<double>() + 4, done[1].get<double>() + 10), 3, 184, 89))
      << "Done's green";

  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u);
  // Status 1 is the success answer, checked before reading files out of its message.
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json files = answers[0]["message"]["files"];
  ASSERT_EQ(files.size(), 1u) << answers[0].dump();
  fs::path file = fileOf(files[0]);
  // Choosing Full image is expected to hand back a file whose name contains "origin" and whose
  // bytes equal the seeded b_green.jpg.
  EXPECT_NE(file.filename().string().find("origin"), std::string::npos) << file;
  EXPECT_EQ(bytesOf(file), bytesOf(library.seed / "b_green.jpg")) << "the library's original";
}

TEST(PGGalleryPreviewHostAppTest, AnEditReplacesThePreviewAndIsWhatDoneExports) {
  PreviewLibrary library;
  auto cells = gridCells(library);
  ASSERT_EQ(cells.size(), 4u);
  fs::path shot = library.work / "edited.png";
  HostRun run = library.play(
      exec("Gallery", "pick", kOpenPreview) + line({{"advance", 2}}) +
      line({{"tap", thumbnail(cells[1])}}) + line({{"advance", 1}}) + line({{"tap", "Edit"}}) +
      line({{"advance", 1}}) + line({{"find", "EditImagePenToolBtn"}}) +
      // A red stroke across the middle of the photo with the pen.
      line({{"tap", "EditImagePenToolBtn"}}) + line({{"advance", 0.5}}) +
      line({{"drag",
             {{60, kPreviewHeight / 2}, {187.5, kPreviewHeight / 2}, {315, kPreviewHeight / 2}}},
            {"seconds", 0.5}}) +
      line({{"advance", 2}}) + line({{"tap", "OK"}}) + line({{"advance", 2}}) +
      line({{"find", "EditImagePenToolBtn"}}) + line({{"screenshot", shot.string()}}) +
      line({{"tap", kPreviewSelect}}) + line({{"advance", 0.5}}) + line({{"tap", "Done(1)"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 60}}) +
      line({{"advance", 2}}) + line({{"library", "list"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto finds = run.with("found");
  // Only the two pen-button finds produce "found" lines: the first, 1, shows the editor opened;
  // the second, 0, taken after OK, shows it closed.
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(finds[0]["found"].size(), 1u) << "Edit opened the editor";
  EXPECT_EQ(finds[1]["found"].size(), 0u) << "its Done went back to the preview";

  // The preview now shows the photo with the red stroke across it.
  auto image = decode(shot);
  ASSERT_TRUE(image);
  // 60 points below the stroke is y = 466, still inside the photo's span of about 265.6 to 546.9,
  // so the colour there must still be green.
  EXPECT_TRUE(nearPreview(previewPixelAt(image, kPreviewWidth / 2, kPreviewHeight / 2 + 60), 0x20,
                          0xCC, 0x20, 30));
  // The drag ran along y = 406 from x = 60 to 315, so the screen centre lies on the red stroke.
  auto stroke = previewPixelAt(image, kPreviewWidth / 2, kPreviewHeight / 2);
  EXPECT_GT(stroke.r, 200) << "the stroke";
  EXPECT_LT(stroke.g, 90);

  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json files = answers[0]["message"]["files"];
  ASSERT_EQ(files.size(), 1u);
  auto picture = decode(fileOf(files[0]));
  ASSERT_TRUE(picture);
  const int w = picture->width();
  const int h = picture->height();
  // The export keeps the 4:3 shape within 0.02 whatever its pixel size, so the samples below are
  // taken as fractions of w and h.
  EXPECT_NEAR(static_cast<double>(w) / h, 800.0 / 600, 0.02);
  auto below = picture->pixelAt(w / 2, h / 2 + h / 5);
  EXPECT_GT(below.g, 150);
  auto middle = picture->pixelAt(w / 2, h / 2);
  EXPECT_GT(middle.r, 200) << "the exported photo carries the stroke";
  EXPECT_LT(middle.g, 90);

  auto lists = run.with("library");
  ASSERT_EQ(lists.size(), 1u);
  // Four seeded items plus the edited photo make five.
  EXPECT_EQ(lists[0]["library"].size(), 5u) << "the edited photo joined the library";
}

TEST(PGGalleryPreviewHostAppTest, AVideoPagePlaysOnTheClockPausesOnASwipeAndExports) {
  PreviewLibrary library;
  auto cells = gridCells(library);
  ASSERT_EQ(cells.size(), 4u);
  // Taps on the screen centre toggle playback on the video page.
  const Json middle = Json::array({kPreviewWidth / 2, kPreviewHeight / 2});
  auto shotAt = [&](const std::string& name) { return (library.work / (name + ".png")).string(); };
  // A short swipe that springs back keeps the video's page on screen.
  const Json swipe = {{"drag", Json::array({Json::array({200, 400}), Json::array({150, 400})})},
                      {"seconds", 0.2}};
  // The timeline: playback starts, then "first" is at 0.1 s, "playing1" at 0.4 s and "playing2" at
  // 0.8 s; then the swipe, "paused1" 1 s later and "paused2" 0.5 s after that; then a 3-second
  // advance runs past the clip's end.
  HostRun run = library.play(
      exec("Gallery", "pick", kOpenPreview) + line({{"advance", 2}}) +
      line({{"tap", thumbnail(cells[3])}}) + line({{"advance", 1}}) +
      line({{"find", "QNKVVideoPreviewCell"}}) + line({{"tap", middle}}) +
      line({{"advance", 0.1}}) + line({{"screenshot", shotAt("first")}}) +
      line({{"advance", 0.3}}) + line({{"screenshot", shotAt("playing1")}}) +
      line({{"advance", 0.4}}) + line({{"screenshot", shotAt("playing2")}}) + line(swipe) +
      line({{"advance", 1}}) + line({{"screenshot", shotAt("paused1")}}) +
      line({{"advance", 0.5}}) + line({{"screenshot", shotAt("paused2")}}) +
      // Play to the end (two seconds), then once more: it starts from the beginning.
      line({{"tap", middle}}) + line({{"advance", 3}}) + line({{"screenshot", shotAt("ended")}}) +
      line({{"tap", middle}}) + line({{"advance", 0.1}}) +
      line({{"screenshot", shotAt("restarted")}}) + line({{"tap", middle}}) +
      line({{"advance", 0.5}}) + line({{"tap", kPreviewSelect}}) + line({{"advance", 0.5}}) +
      line({{"tap", "Done(1)"}}) +
      line({{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 120}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto finds = run.with("found");
  // Only the single QNKVVideoPreviewCell find writes a "found" line.
  ASSERT_EQ(finds.size(), 1u);
  EXPECT_EQ(finds[0]["found"].size(), 1u) << "the pager shows the video's page";

  // Samples 40 points above the centre; a failed decode is reported under the shot's name and
  // gives a default Pixel, so later comparisons still run.
  auto sample = [&](const std::string& name) {
    auto image = decode(shotAt(name));
    EXPECT_TRUE(image) << name;
    return image ? previewPixelAt(image, kPreviewWidth / 2, kPreviewHeight / 2 - 40) : cg::Pixel{};
  };
  // Reads the top bar area at (150, 20); this helper does not itself report a failed decode.
  auto bar = [&](const std::string& name) {
    auto image = decode(shotAt(name));
    return image ? previewPixelAt(image, 150, 20) : cg::Pixel{};
  };
  auto p1 = sample("playing1");
  auto p2 = sample("playing2");
  // Comparing channel sums is enough to tell two frames apart.
  EXPECT_NE(p1.r + p1.g + p1.b, p2.r + p2.g + p2.b) << "the picture moves while playing";
  // Pure black at the bar position means the bars were hidden during playback.
  EXPECT_TRUE(nearPreview(bar("playing1"), 0, 0, 0, 4)) << "bars hidden while playing";
  auto q1 = sample("paused1");
  auto q2 = sample("paused2");
  // Equal pixels 0.5 s apart show the frame stopped after the swipe.
  EXPECT_EQ(q1.r, q2.r) << "the swipe paused it";
  EXPECT_EQ(q1.g, q2.g);
  EXPECT_TRUE(nearPreview(bar("paused1"), 27, 27, 27, 4)) << "the bars are back";
  EXPECT_TRUE(nearPreview(bar("ended"), 27, 27, 27, 4)) << "the end brings the bars back";
  auto end = sample("ended");
  auto again = sample("restarted");
  auto first = sample("first");
  // The end frame must differ from the restart, and the restart must match the 0.1 s frame within
  // 2, which shows playback began again from zero and not from the end.
  EXPECT_NE(end.r + end.g + end.b, again.r + again.g + again.b);
  EXPECT_TRUE(nearPreview(again, first.r, first.g, first.b, 2))
      << "restarted from the beginning: the same picture as a tenth of a second in at first";

  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json files = answers[0]["message"]["files"];
  ASSERT_EQ(files.size(), 1u) << answers[0].dump();
  fs::path file = fileOf(files[0]);
  ASSERT_TRUE(fs::exists(file)) << file;
  const auto media = omvi::testing::MediaProbe::of(file);
  ASSERT_TRUE(media.read) << file;
  // The exported file must hold at least one video stream.
  EXPECT_GT(media.count("video"), 0) << file;
}

}  // namespace

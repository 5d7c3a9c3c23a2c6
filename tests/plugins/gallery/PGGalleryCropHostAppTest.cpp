// The gallery's crop-to-size road played through hostapp: the crop editor's screen, rotating,
// resetting and confirming, and the JPEG the page gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "tests/plugins/gallery/GalleryFiles.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::HostRun;
using namespace gallery_test;

constexpr double kCropScale = 3;
constexpr int kSide = 1200;

// A square photo: white bands above and below a 3:2 centre whose upper half is red and lower
// half blue, so a cut, a band and a quarter turn each show in the pixels.
std::vector<std::uint8_t> bandedSquare() {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y) {
    std::uint32_t argb = 0xFFFFFFFF;
    if (y >= 200 && y < 600) argb = 0xFFDD2020;
    if (y >= 600 && y < 1000) argb = 0xFF2020DD;
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * kSide, kSide, argb);
  }
  return jpegOf(kSide, kSide, pixels, 0.9);
}

const Json kOpenCrop = {"cb", {{"crop", {{"width", 300}, {"height", 200}}}}};
// The grid's one cell tapped, then time for the crop box to settle and its dimming to fade in.
const PageScript kOpenCropEditor =
    exec("Gallery", "pick", kOpenCrop) + line({{"advance", 2}}) +
    line({{"tap", {{"in", {{"class", "QNKVAssetCell"}}}, {"at", {0.3, 0.75}}}}}) +
    line({{"advance", 2}});

// The clip toolbar's middle buttons, three gaps apart across the bar between its cancel and
// confirm buttons when there is no ratio button.
constexpr double kBarTop = 812 - 78;
const Json kReset = Json::array({113.667 + 22, kBarTop + 22});
const Json kCropRotate = Json::array({217.333 + 22, kBarTop + 22});
const Json kConfirm = {{"tap", "EditImageConfirmBtn"}};
const Json kCropAnswer = {
    {"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 60}};

// The one JPEG the run answered; null when it answered otherwise.
cg::ImageRef answeredJpeg(const HostRun& run) {
  auto answers = run.answers("cb");
  EXPECT_EQ(answers.size(), 1u);
  if (answers.size() != 1 || answers[0]["status"] != 1) {
    ADD_FAILURE() << (answers.empty() ? "no answer" : answers[0].dump());
    return nullptr;
  }
  Json files = answers[0]["message"]["files"];
  EXPECT_EQ(files.size(), 1u);
  if (files.empty()) return nullptr;
  fs::path file = fileOf(files[0]);
  auto source = cg::ImageSource::createWithFile(file);
  EXPECT_TRUE(source && source->format() == cg::ImageFormat::JPEG) << file;
  return source ? source->createImageAtIndex(0) : nullptr;
}

enum class Ink { White, Red, Blue };

Ink inkOf(const cg::Pixel& p) {
  if (p.r > 200 && p.g > 200 && p.b > 200) return Ink::White;
  if (p.r > 150 && p.g < 90 && p.b < 90) return Ink::Red;
  if (p.b > 150 && p.r < 90 && p.g < 90) return Ink::Blue;
  ADD_FAILURE() << "unexpected colour " << int(p.r) << "," << int(p.g) << "," << int(p.b);
  return Ink::White;
}

struct Sample {
  int x, y;
  Ink ink;
};

// The photo's 3:2 centre as it is: red above blue, up to every edge (no band).
const std::vector<Sample> kUpright = {
    {1, 1, Ink::Red},      {150, 1, Ink::Red},  {298, 1, Ink::Red},    {1, 90, Ink::Red},
    {298, 110, Ink::Blue}, {1, 198, Ink::Blue}, {150, 198, Ink::Blue}, {298, 198, Ink::Blue}};

void expectInks(const cg::ImageRef& image, const std::vector<Sample>& samples) {
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width(), 300);
  ASSERT_EQ(image->height(), 200);
  for (const auto& s : samples) {
    EXPECT_EQ(inkOf(image->pixelAt(s.x, s.y)), s.ink) << "at " << s.x << "," << s.y;
  }
}

cg::Pixel cropPixelAt(const cg::ImageRef& image, double x, double y) {
  return image->pixelAt(static_cast<int>(x * kCropScale), static_cast<int>(y * kCropScale));
}

TEST(PGGalleryCropHostAppTest, TheCropEditorShowsTheGridAndItsBarAndTwoConfirmsAnswerOnce) {
  const OnePhotoLibrary library("crop", "square.jpg", bandedSquare());
  fs::path shot = library.work / "crop.png";
  HostRun run = library.play(kOpenCropEditor + line({{"screenshot", shot.string()}}) +
                             line({{"dump", true}}) + line(kConfirm) + line(kConfirm) +
                             line(kCropAnswer) + line({{"advance", 2}}));
  ASSERT_EQ(run.status, 0) << run.errors;

  // Only the crop bar: no top bar, no navigation bar, no tool bar; four buttons on the bar.
  auto trees = run.with("viewTree");
  ASSERT_EQ(trees.size(), 1u);
  std::vector<std::string> shown;
  for (const auto& l : trees[0]["viewTree"]) {
    std::string text = l;
    if (text.find(" hidden") == std::string::npos && text.find("alpha=0") == std::string::npos) {
      shown.push_back(text);
    }
  }
  auto indent = [](const std::string& l) { return l.find_first_not_of(' '); };
  std::vector<std::string> barButtons;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].find("UINavigationBar"), std::string::npos) << shown[i];
    EXPECT_EQ(shown[i].find("MZEditToolbar"), std::string::npos) << shown[i];
    EXPECT_EQ(shown[i].find("text=\"OK\""), std::string::npos) << "the top bar: " << shown[i];
    if (shown[i].find("MZClipToolbar (0 734; 375 78)") == std::string::npos) continue;
    for (std::size_t j = i + 1; j < shown.size() && indent(shown[j]) > indent(shown[i]); ++j) {
      if (indent(shown[j]) == indent(shown[i]) + 2) barButtons.push_back(shown[j]);
    }
  }
  ASSERT_EQ(barButtons.size(), 4u) << "cancel, reset, rotate, confirm and no ratio button";
  const std::vector<std::string> expected = {
      "UIButton (10 0; 44 44) label=\"EditImageCancelBtn\"",
      "UIButton (321 0; 44 44) label=\"EditImageConfirmBtn\"", "UIButton (113.667 0; 44 44)",
      "UIButton (217.333 0; 44 44)"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(barButtons[i].substr(indent(barButtons[i])), expected[i]);
  }

  auto image = gallery_test::decode(shot);
  ASSERT_TRUE(image);
  // The square photo fits the screen's width less 20 points a side, centred on the space above
  // the bar; the 3:2 grid covers its coloured centre.
  const double left = 20, width = 335;
  const double gridTop = 272.333, gridHeight = 223.333;
  const double photoTop = gridTop - (width - gridHeight) / 2;
  struct Probe {
    const char* what;
    double x, y;
    int r, g, b;
  };
  const Probe probes[] = {
      {"band above, dimmed", 187, photoTop + 10, 127, 127, 127},
      {"band below, dimmed", 187, photoTop + width - 10, 127, 127, 127},
      {"red centre, clear", 100, gridTop + 30, 0xDD, 0x20, 0x20},
      {"blue centre, clear", 100, gridTop + gridHeight - 30, 0x20, 0x20, 0xDD},
      {"first thirds line", left + width / 3, gridTop + 30, 255, 255, 255},
      {"second thirds line", left + 2 * width / 3, gridTop + 30, 255, 255, 255},
      {"upper thirds line", 100, gridTop + gridHeight / 3, 255, 255, 255},
      {"top bar's place: black", 187, 60, 0, 0, 0},
  };
  for (const auto& p : probes) {
    cg::Pixel px = cropPixelAt(image, p.x, p.y);
    EXPECT_NEAR(px.r, p.r, 20) << p.what;
    EXPECT_NEAR(px.g, p.g, 20) << p.what;
    EXPECT_NEAR(px.b, p.b, 20) << p.what;
  }

  expectInks(answeredJpeg(run), kUpright);
}

TEST(PGGalleryCropHostAppTest, RotateTurnsTheCutCounterClockwiseAndResetBringsTheOriginalBack) {
  // Turned a quarter counter-clockwise the red half comes to the left; the 3:2 cut of the turned
  // square then reaches into the white bands at both sides.
  const std::vector<Sample> turned = {{20, 100, Ink::White}, {100, 20, Ink::Red},
                                      {100, 180, Ink::Red},  {200, 20, Ink::Blue},
                                      {200, 180, Ink::Blue}, {280, 100, Ink::White}};
  struct Case {
    const char* name;
    std::vector<Json> taps;
    const std::vector<Sample>& expected;
  };
  const Case cases[] = {
      {"rotate", {kCropRotate}, turned},
      {"rotate, reset", {kCropRotate, kReset}, kUpright},
      {"rotate twice, reset", {kCropRotate, kCropRotate, kReset}, kUpright},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OnePhotoLibrary library("crop", "square.jpg", bandedSquare());
    PageScript script = kOpenCropEditor;
    for (const auto& tap : c.taps) script += line({{"tap", tap}}) + line({{"advance", 1}});
    HostRun run = library.play(script + line(kConfirm) + line(kCropAnswer));
    ASSERT_EQ(run.status, 0) << run.errors;
    expectInks(answeredJpeg(run), c.expected);
  }
}

// The crop's file is named for the second it is made in, and the manual clock starts each run at
// the same second: a second run in the same data folder gets a file of its own, not an error.
TEST(PGGalleryCropHostAppTest, ACropInTheSameSecondAsAnEarlierOneGetsAFileOfItsOwn) {
  const OnePhotoLibrary library("crop-twice", "banded.jpg", bandedSquare());
  const Json device = {{"permissions", {{"photos", "authorized"}}},
                       {"photoLibrary", {{"seed", library.seed.string()}}}};
  const PageScript crop = kOpenCropEditor + line(kConfirm) + line(kCropAnswer);
  std::vector<fs::path> files;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    HostRun played = crop.play({.data = library.work / "data", .device = device});
    ASSERT_EQ(played.status, 0) << played.errors;
    const Json answer = played.answer("cb");
    ASSERT_EQ(answer["status"], 1) << answer.dump();
    files.push_back(fileOf(answer["message"]["files"][0]));
    auto source = cg::ImageSource::createWithFile(files.back());
    ASSERT_TRUE(source) << files.back();
    expectInks(source->createImageAtIndex(0), kUpright);
  }
  EXPECT_EQ(files[1].parent_path(), files[0].parent_path());
  EXPECT_EQ(files[1].filename(), files[0].stem().string() + "(1).jpg");
}

TEST(PGGalleryCropHostAppTest, APhotoThatCannotBeReadAnswersTheFailureOnce) {
  const std::vector<std::uint8_t> broken = brokenPng();
  ASSERT_FALSE(broken.empty());
  const OnePhotoLibrary library("crop-broken", "broken.png", broken);
  HostRun run = library.play(kOpenCropEditor + line(kCropAnswer) + line({{"advance", 2}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u) << "answered, and once";
  EXPECT_NE(answers[0]["status"], 1) << answers[0].dump();
}

}  // namespace

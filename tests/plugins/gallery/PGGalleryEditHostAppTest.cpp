// The photo editor opened from the gallery's preview with Edit, played through hostapp: its
// screen, a full edit with every tool it offers, and OK without a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "tests/plugins/gallery/GalleryFiles.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::HostRun;
using namespace gallery_test;

constexpr double kEditScale = 3;
constexpr double kEditWidth = 375;
constexpr double kEditHeight = 812;
constexpr int kPhotoWidth = 800;
constexpr int kPhotoHeight = 600;

// Three bands: green on top, a plain grey in the middle, stripes 4 pixels wide below, black
// between colours that change from stripe to stripe; so a stroke, text ink and mosaic cells each
// show where they were made.
std::uint32_t stripe(int x) {
  const int k = x / 4;
  if (k % 2) return 0xFF000000;
  return 0xFF000000 | static_cast<std::uint32_t>(k * 73 % 256) << 16 | 0x8000 |
         static_cast<std::uint32_t>(k * 151 % 256);
}

std::vector<std::uint8_t> bandedPhoto() {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kPhotoWidth) * kPhotoHeight);
  for (int y = 0; y < kPhotoHeight; ++y) {
    for (int x = 0; x < kPhotoWidth; ++x) {
      pixels[static_cast<std::size_t>(y) * kPhotoWidth + x] = y < 200   ? 0xFF20CC20
                                                              : y < 400 ? 0xFF606060
                                                                        : stripe(x);
    }
  }
  return jpegOf(kPhotoWidth, kPhotoHeight, pixels, 0.95);
}

const Json kOpenEdit = {"cb", {{"multiple", true}, {"maximum", 3}}};
// The grid's one cell opens the preview, whose Edit opens the editor.
const PageScript kOpenEditEditor =
    exec("Gallery", "pick", kOpenEdit) + line({{"advance", 2}}) +
    line({{"tap", {{"in", {{"class", "QNKVAssetCell"}}}, {"at", {0.3, 0.75}}}}}) +
    line({{"advance", 1}}) + line({{"tap", "Edit"}}) + line({{"advance", 1}});
// The preview's select button, under the top bar's right end.
const Json kEditSelect = Json::array({kEditWidth - 32, 88 - 24});
const Json kEditAnswer = {
    {"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 60}};

// The photo fills the screen's width, centred: 800 x 600 pixels on 375 x 281.25 points.
constexpr double kPhotoTop = (kEditHeight - kEditWidth * kPhotoHeight / kPhotoWidth) / 2;
constexpr double kPointsPerPixel = kEditWidth / kPhotoWidth;
// Where the edits go, in the photo's pixels: a stroke along the green band, mosaic along the
// striped one, both from x 128 to 672; the text lands in the middle of the grey band.
constexpr double kStrokeY = 95, kMosaicY = 500, kEditFrom = 128, kEditTo = 672;

Json screenPoint(double x, double y) {
  return Json::array({x * kPointsPerPixel, kPhotoTop + y * kPointsPerPixel});
}
Json dragAlong(double y) {
  return {{"drag", {screenPoint(kEditFrom, y), screenPoint(400, y), screenPoint(kEditTo, y)}},
          {"seconds", 0.5}};
}

// The clip toolbar's rotate button: the second of four gaps between its cancel and confirm
// buttons (reset, rotate, ratio).
const Json kEditRotate = Json::array({10 + 2 * (kEditWidth - 64) / 4 + 22, kEditHeight - 78 + 22});

bool nearEdit(const cg::Pixel& p, int r, int g, int b, int tolerance = 30) {
  return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
         std::abs(p.b - b) <= tolerance;
}

// A view of an edited picture turned a quarter counter-clockwise, read in the unturned photo's
// pixels: its point (x, y) is the turned picture's (y, 800 - x).
struct Turned {
  cg::ImageRef image;
  double left = 0, top = 0, scale = 1;

  cg::Pixel at(double x, double y) const {
    return image->pixelAt(static_cast<int>(left + y * scale),
                          static_cast<int>(top + (kPhotoWidth - x) * scale));
  }
  // The lengths, in photo pixels, of the runs of like colour (near the run's first pixel) along
  // the photo's x from `x0` to `x1` at `y`: a stripe's width where the stripes are, a cell's
  // where mosaic is, with short runs where a cell's edge was smoothed.
  std::vector<double> runs(double y, double x0, double x1) const {
    std::vector<double> out;
    double start = x0;
    cg::Pixel first = at(x0, y);
    for (double x = x0 + 1 / scale; x < x1; x += 1 / scale) {
      cg::Pixel p = at(x, y);
      if (std::abs(p.r - first.r) + std::abs(p.g - first.g) + std::abs(p.b - first.b) > 24) {
        out.push_back(x - start);
        start = x;
        first = p;
      }
    }
    out.push_back(x1 - start);
    return out;
  }
  // How many pixels of the square of `side` photo pixels round (x, y) are near white.
  int whiteIn(double x, double y, double side) const {
    int white = 0;
    for (double dx = -side / 2; dx < side / 2; dx += 1 / scale) {
      for (double dy = -side / 2; dy < side / 2; dy += 1 / scale) {
        white += nearEdit(at(x + dx, y + dy), 255, 255, 255, 40);
      }
    }
    return white;
  }
};

void expectTheEdit(const Turned& turned) {
  EXPECT_TRUE(nearEdit(turned.at(40, 40), 0x20, 0xCC, 0x20)) << "green band, past the stroke";
  for (double x : {kEditFrom + 30, 400.0, kEditTo - 30}) {
    SCOPED_TRACE(x);
    cg::Pixel stroke = turned.at(x, kStrokeY);
    EXPECT_GT(stroke.r, 180) << "the red stroke";
    EXPECT_LT(stroke.g, 90);
    EXPECT_TRUE(nearEdit(turned.at(x, kStrokeY + 40), 0x20, 0xCC, 0x20)) << "beside it";
  }
  EXPECT_TRUE(nearEdit(turned.at(400, 250), 0x60, 0x60, 0x60)) << "grey above the text";
  EXPECT_GT(turned.whiteIn(400, 300, 60), 100) << "the text's white ink";
  EXPECT_EQ(turned.whiteIn(150, 300, 60), 0) << "no ink away from the text";
  // Mosaic: flat cells where it was dragged, the stripes untouched elsewhere on the band.
  auto longest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  auto cells = turned.runs(kMosaicY, 300, 500);
  EXPECT_GE(std::count_if(cells.begin(), cells.end(), [](double n) { return n >= 12; }), 4)
      << "flat cells side by side, neither stripes nor a smear";
  EXPECT_LE(longest(turned.runs(kMosaicY, 20, 90)), 6) << "stripes before the mosaic";
  EXPECT_LE(longest(turned.runs(560, 300, 500)), 6) << "stripes below the mosaic";
}

// The one picture the page's pick was answered with.
cg::ImageRef thePickedPicture(const HostRun& run) {
  auto answers = run.answers("cb");
  EXPECT_EQ(answers.size(), 1u);
  if (answers.size() != 1 || answers[0]["status"] != 1) {
    ADD_FAILURE() << "no single successful answer";
    return nullptr;
  }
  Json files = answers[0]["message"]["files"];
  EXPECT_EQ(files.size(), 1u);
  auto picture = files.size() == 1 ? decode(fileOf(files[0])) : nullptr;
  if (!picture) ADD_FAILURE() << "no decodable file in " << answers[0].dump();
  return picture;
}

TEST(PGGalleryEditHostAppTest, EveryToolEditsAndTheTurnedEditIsWhatDoneExports) {
  const OnePhotoLibrary library("edit", "bands.jpg", bandedPhoto());
  fs::path editor = library.work / "editor.png";
  fs::path preview = library.work / "preview.png";
  const PageScript script =
      kOpenEditEditor + line({{"screenshot", editor.string()}}) + line({{"find", "Cancel"}}) +
      line({{"find", "OK"}}) + line({{"find", "MZToolCollectionViewCell"}}) +
      // Draw, then mosaic, each with a drag; the bars come back a second after each.
      line({{"tap", "EditImagePenToolBtn"}}) + line({{"advance", 0.5}}) +
      line(dragAlong(kStrokeY)) + line({{"advance", 1.5}}) +
      line({{"tap", "EditImageMosaicToolBtn"}}) + line({{"advance", 0.5}}) +
      line(dragAlong(kMosaicY)) + line({{"advance", 1.5}}) +
      // Text through the text bar; its OK is in front of the editor's own. The first text shows
      // a guide that a tap puts away.
      line({{"tap", "EditImageTextToolBtn"}}) + line({{"advance", 1}}) + line({{"type", "Hi"}}) +
      line({{"tap", "OK"}}) + line({{"advance", 1}}) + line({{"tap", {187, 150}}}) +
      line({{"advance", 1}}) +
      // Crop, turn, confirm; then the editor's OK.
      line({{"tap", "EditImageCropToolBtn"}}) + line({{"advance", 2}}) +
      line({{"tap", kEditRotate}}) + line({{"advance", 2}}) +
      line({{"tap", "EditImageConfirmBtn"}}) + line({{"advance", 2}}) + line({{"tap", "OK"}}) +
      line({{"advance", 2}}) + line({{"find", "MZEditToolbar"}}) +
      line({{"screenshot", preview.string()}}) + line({{"tap", kEditSelect}}) +
      line({{"advance", 0.5}}) + line({{"tap", "Done(1)"}}) + line(kEditAnswer) +
      line({{"library", "list"}});
  HostRun run = library.play(script);
  ASSERT_EQ(run.status, 0) << run.errors;

  // The edit is a new item, dated after the photo though the manual clock is behind it: last in
  // the grid, where a later pick of the first cell does not find it.
  auto lists = run.with("library");
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0]["library"].size(), 2u);
  std::map<std::string, std::string> dates;
  for (const auto& item : lists[0]["library"]) dates[item["filename"]] = item["creationDate"];
  ASSERT_TRUE(dates.count("bands.jpg"));
  for (const auto& [name, date] : dates) {
    if (name != "bands.jpg") EXPECT_GT(date, dates["bands.jpg"]) << name;
  }

  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 4u);
  // The editor: its top bar holds Cancel and OK; four tools, a quarter of the width each.
  ASSERT_EQ(finds[0]["found"].size(), 1u);
  ASSERT_EQ(finds[1]["found"].size(), 1u);
  Json cancel = finds[0]["found"][0], ok = finds[1]["found"][0];
  EXPECT_LT(cancel[1].get<double>() + cancel[3].get<double>(), 88) << "in the top bar";
  EXPECT_LT(cancel[0].get<double>(), 40) << "at its left";
  EXPECT_GT(ok[0].get<double>(), 300) << "at its right";
  Json tools = finds[2]["found"];
  ASSERT_EQ(tools.size(), 4u);
  std::vector<double> lefts;
  for (const auto& tool : tools) {
    EXPECT_DOUBLE_EQ(tool[2].get<double>(), kEditWidth / 4);
    lefts.push_back(tool[0]);
  }
  std::sort(lefts.begin(), lefts.end());
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(lefts[i], i * kEditWidth / 4);
  EXPECT_EQ(finds[3]["found"].size(), 0u) << "OK went back to the preview";

  auto shot = decode(editor);
  ASSERT_TRUE(shot);
  auto pointAt = [&](double x, double y) {
    return shot->pixelAt(static_cast<int>(x * kEditScale), static_cast<int>(y * kEditScale));
  };
  EXPECT_TRUE(nearEdit(pointAt(ok[0].get<double>() + 4, ok[1].get<double>() + 4), 3, 184, 89, 8))
      << "OK's green";
  EXPECT_TRUE(nearEdit(pointAt(150, 10), 31, 31, 31, 6)) << "the top bar's dark grey";
  EXPECT_TRUE(nearEdit(pointAt(kEditWidth / 2, kPhotoTop + 40), 0x20, 0xCC, 0x20)) << "the photo";

  // The preview shows the turned edit: 600 x 800 pixels on 375 x 500 points.
  auto previewShot = decode(preview);
  ASSERT_TRUE(previewShot);
  const double previewScale = kEditScale * kEditWidth / kPhotoHeight;
  SCOPED_TRACE("preview");
  expectTheEdit({previewShot, 0,
                 kEditScale * (kEditHeight - kPhotoWidth * kEditWidth / kPhotoHeight) / 2,
                 previewScale});

  cg::ImageRef picture = thePickedPicture(run);
  ASSERT_TRUE(picture);
  EXPECT_NEAR(static_cast<double>(picture->width()) / picture->height(), 600.0 / 800, 0.01);
  SCOPED_TRACE("file");
  expectTheEdit({picture, 0, 0, static_cast<double>(picture->width()) / kPhotoHeight});
}

TEST(PGGalleryEditHostAppTest, OkWithoutAChangeSelectsThePhotoAsItIs) {
  const OnePhotoLibrary library("edit", "bands.jpg", bandedPhoto());
  HostRun run = library.play(kOpenEditEditor + line({{"tap", "OK"}}) + line({{"advance", 2}}) +
                             line({{"find", "MZEditToolbar"}}) + line({{"find", "Done(1)"}}) +
                             line({{"tap", "Done(1)"}}) + line(kEditAnswer) +
                             line({{"advance", 2}}) + line({{"library", "list"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(finds[0]["found"].size(), 0u) << "back on the preview";
  EXPECT_EQ(finds[1]["found"].size(), 1u) << "the photo was selected";

  cg::ImageRef picture = thePickedPicture(run);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width(), kPhotoWidth) << "upright, uncut";
  ASSERT_EQ(picture->height(), kPhotoHeight);
  EXPECT_TRUE(nearEdit(picture->pixelAt(400, kStrokeY), 0x20, 0xCC, 0x20)) << "no stroke";
  EXPECT_TRUE(nearEdit(picture->pixelAt(400, 300), 0x60, 0x60, 0x60)) << "no text";
  // The stripes untouched, each one's middle its own colour.
  for (int x = 302; x < 500; x += 4) {
    SCOPED_TRACE(x);
    const std::uint32_t argb = stripe(x);
    EXPECT_TRUE(nearEdit(picture->pixelAt(x, kMosaicY), argb >> 16 & 0xFF, argb >> 8 & 0xFF,
                         argb & 0xFF, 40));
  }
  auto lists = run.with("library");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["library"].size(), 1u) << "no edited copy was saved";
}

TEST(PGGalleryEditHostAppTest, APhotoThatCannotBeReadSaysSoAndOpensNoEditor) {
  const std::vector<std::uint8_t> broken = brokenPng();
  ASSERT_FALSE(broken.empty());
  const OnePhotoLibrary library("edit-broken", "broken.png", broken);
  HostRun run =
      library.play(kOpenEditEditor + line({{"wait", "idle"}}) +
                   line({{"find", "Can not open this photo"}}) + line({{"find", "MZEditToolbar"}}) +
                   line({{"tap", "OK"}}) + line({{"advance", 1}}) + line({{"find", "Edit"}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto finds = run.with("found");
  ASSERT_EQ(finds.size(), 3u);
  EXPECT_EQ(finds[0]["found"].size(), 1u) << "the page says the photo cannot be opened";
  EXPECT_EQ(finds[1]["found"].size(), 0u) << "no editor";
  EXPECT_EQ(finds[2]["found"].size(), 1u) << "still on the preview once the alert is closed";
}

TEST(PGGalleryEditHostAppTest, AStrokeOnACameraPhotoKeepsEveryRowAtFullImage) {
  // A 4032 x 3024 photo, grey with a red bottom row and a blue right column.
  constexpr int kW = 4032, kH = 3024;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kW) * kH, 0xFF808080);
  for (int x = 0; x < kW; ++x) pixels[static_cast<std::size_t>(kH - 1) * kW + x] = 0xFFFF0000;
  for (int y = 0; y < kH; ++y) pixels[static_cast<std::size_t>(y) * kW + kW - 1] = 0xFF0000FF;
  const OnePhotoLibrary library("edit-camera", "camera.jpg", jpegOf(kW, kH, pixels, 0.95));
  // The photo fills the width: 4032 pixels on 375 points, centred.
  const double top = (kEditHeight - kEditWidth * kH / kW) / 2, perPixel = kEditWidth / kW;
  auto point = [&](double x, double y) { return Json::array({x * perPixel, top + y * perPixel}); };
  const PageScript script =
      kOpenEditEditor + line({{"tap", "EditImagePenToolBtn"}}) + line({{"advance", 0.5}}) +
      line({{"drag", {point(800, 1500), point(2000, 1500), point(3200, 1500)}}, {"seconds", 0.5}}) +
      line({{"advance", 1.5}}) + line({{"tap", "OK"}}) + line({{"advance", 2}}) +
      line({{"tap", kEditSelect}}) + line({{"advance", 0.5}}) + line({{"tap", "Full image"}}) +
      line({{"tap", "Done(1)"}}) + line(kEditAnswer);
  HostRun run = library.play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  cg::ImageRef picture = thePickedPicture(run);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width(), kW) << "every column";
  ASSERT_EQ(picture->height(), kH) << "every row";
  cg::Pixel stroke = picture->pixelAt(2000, 1500);
  EXPECT_GT(stroke.r, 180) << "the red stroke";
  EXPECT_LT(stroke.g, 90);
  EXPECT_TRUE(nearEdit(picture->pixelAt(2000, 1900), 0x80, 0x80, 0x80)) << "grey away from it";
  int bottom = 0, right = 0;
  // JPEG softens a line one pixel wide; its colour still leads.
  for (int x = 0; x + 8 < kW; x += 16) {
    const cg::Pixel p = picture->pixelAt(x, kH - 1);
    bottom += p.r > p.b + 30 ? 1 : 0;
  }
  for (int y = 0; y + 8 < kH; y += 16) {
    const cg::Pixel p = picture->pixelAt(kW - 1, y);
    right += p.b > p.r + 30 ? 1 : 0;
  }
  EXPECT_EQ(bottom, (kW - 8 + 15) / 16) << "the red bottom row all along";
  EXPECT_EQ(right, (kH - 8 + 15) / 16) << "the blue right column all along";
}

}  // namespace

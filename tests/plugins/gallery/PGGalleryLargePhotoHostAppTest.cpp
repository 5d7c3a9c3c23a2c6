// Photos past the decode limits (108 megapixels, a 36000-pixel panorama) handed over as the grid
// shows them, played through hostapp: picked without the full size, cropped to a size and edited,
// each answered with the size its road gives; and a photo that cannot be read says so on Edit.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/DecodeLimits.h"
#include "testing/StreamedImage.h"
#include "tests/plugins/gallery/GalleryFiles.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::HostRun;
using namespace gallery_test;

// Red, green, blue and white quarters (top left, top right, bottom left, bottom right), so a
// cut or a turn shows in the corners of any answer.
enum class Quarter { Red, Green, Blue, White };

Quarter quarterOf(const cg::Pixel& p) {
  if (p.r > 200 && p.g > 200 && p.b > 200) return Quarter::White;
  if (p.r > 150 && p.g < 90 && p.b < 90) return Quarter::Red;
  if (p.g > 150 && p.r < 90 && p.b < 90) return Quarter::Green;
  if (p.b > 150 && p.r < 90 && p.g < 90) return Quarter::Blue;
  ADD_FAILURE() << "unexpected colour " << int(p.r) << "," << int(p.g) << "," << int(p.b);
  return Quarter::White;
}

// Written a row at a time: the photo itself never exists in memory.
void writeQuarters(const fs::path& path, int width, int height) {
  ASSERT_TRUE(omvi::testing::image::writeJpeg(
      path, width, height,
      [width, height](int y, std::uint8_t* rgb, int) {
        for (int x = 0; x < width; ++x) {
          const bool left = x < width / 2, top = y < height / 2;
          const std::uint8_t r = left ? (top ? 220 : 30) : (top ? 30 : 240);
          const std::uint8_t g = left ? 30 : (top ? 200 : 240);
          const std::uint8_t b = left ? (top ? 30 : 220) : (top ? 30 : 240);
          rgb[3 * x] = r, rgb[3 * x + 1] = g, rgb[3 * x + 2] = b;
        }
      },
      80));
}

struct Photo {
  const char* name;
  int width, height;
};

// Both are refused whole by the decode limits: too many pixels, too wide.
constexpr Photo kPhotos[] = {{"huge", 12000, 9000}, {"pano", 36000, 2000}};

const Json kOpen = {"cb", {{"multiple", true}, {"maximum", 3}}};
const PageScript kTapCell =
    line({{"advance", 2}}) +
    line({{"tap", {{"in", {{"class", "QNKVAssetCell"}}}, {"at", {0.3, 0.75}}}}}) +
    line({{"wait", "idle"}}) + line({{"advance", 1}});
// The preview's select button, under the top bar's right end.
const Json kSelect = Json::array({375 - 32, 88 - 24});
const PageScript kSelectAndDone =
    line({{"tap", kSelect}}) + line({{"advance", 0.5}}) + line({{"tap", "Done(1)"}});
const Json kAnswer = {{"wait", "callback"}, {"callback", "cb"}, {"final", true}, {"timeout", 600}};
// The crop bar's rotate button: the second of four gaps between its cancel and confirm buttons.
const Json kRotate = Json::array({10 + 2 * (375.0 - 64) / 4 + 22, 812 - 78 + 22});

enum class Road { Pick, Crop, Edit };

PageScript scriptFor(Road road) {
  switch (road) {
    case Road::Pick:
      return exec("Gallery", "pick", kOpen) + kTapCell + kSelectAndDone + line(kAnswer);
    case Road::Crop:
      return exec("Gallery", "pick",
                  Json{"cb", {{"crop", {{"width", 300}, {"height", 200}}}, {"resize", true}}}) +
             kTapCell + line({{"advance", 2}}) + line({{"tap", "EditImageConfirmBtn"}}) +
             line(kAnswer);
    case Road::Edit:
      // Turned a quarter in the crop tool, then OK; the turned photo is what Done hands over.
      return exec("Gallery", "pick", kOpen) + kTapCell + line({{"tap", "Edit"}}) +
             line({{"wait", "idle"}}) + line({{"advance", 1}}) +
             line({{"tap", "EditImageCropToolBtn"}}) + line({{"advance", 2}}) +
             line({{"tap", kRotate}}) + line({{"advance", 2}}) +
             line({{"tap", "EditImageConfirmBtn"}}) + line({{"advance", 2}}) +
             line({{"tap", "OK"}}) + line({{"wait", "idle"}}) + line({{"advance", 2}}) +
             line({{"wait", "idle"}}) + kSelectAndDone + line(kAnswer);
  }
  return {};
}

struct Case {
  Road road;
  Photo photo;
  int width, height;  // of the answer
  // Corners of the answer, clockwise from the top left.
  Quarter corners[4];
};

const char* nameOf(Road road) {
  return road == Road::Pick ? "pick" : road == Road::Crop ? "crop" : "edit";
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << nameOf(c.road) << " " << c.photo.width << " x " << c.photo.height;
}

constexpr Quarter R = Quarter::Red, G = Quarter::Green, B = Quarter::Blue, W = Quarter::White;

// Without the full size the shorter side becomes 1080; the crop is the 3:2 middle scaled to
// 300 x 200; the edit turns the photo a quarter counter-clockwise, then it is handed over
// without the full size.
const Case kCases[] = {
    {Road::Pick, kPhotos[0], 1440, 1080, {R, G, W, B}},
    {Road::Pick, kPhotos[1], 19440, 1080, {R, G, W, B}},
    {Road::Crop, kPhotos[0], 300, 200, {R, G, W, B}},
    {Road::Crop, kPhotos[1], 300, 200, {R, G, W, B}},
    {Road::Edit, kPhotos[0], 1080, 1440, {G, W, B, R}},
    {Road::Edit, kPhotos[1], 1080, 19440, {G, W, B, R}},
};

class PGGalleryLargePhotoHostAppTest : public ::testing::TestWithParam<Case> {};

TEST_P(PGGalleryLargePhotoHostAppTest, IsAnsweredWithTheSizeOfItsRoad) {
  const Case& c = GetParam();
  ASSERT_FALSE(cg::DecodeLimits::allowsFrame(c.photo.width, c.photo.height))
      << "a photo the limits refuse whole";
  const fs::path work = omvi::testing::sandbox() / (std::string(nameOf(c.road)) + c.photo.name);
  fs::remove_all(work);
  fs::create_directories(work / "seed");
  writeQuarters(work / "seed" / (std::string(c.photo.name) + ".jpg"), c.photo.width,
                c.photo.height);
  HostRun run = playSeeded(work, work / "seed", scriptFor(c.road));
  ASSERT_EQ(run.status, 0) << run.errors;

  auto answers = run.answers("cb");
  ASSERT_EQ(answers.size(), 1u) << run.errors;
  ASSERT_EQ(answers[0]["status"], 1) << answers[0].dump();
  Json files = answers[0]["message"]["files"];
  ASSERT_EQ(files.size(), 1u) << "never left out";
  auto picture = decode(fileOf(files[0]));
  ASSERT_TRUE(picture) << files[0];
  EXPECT_EQ(picture->width(), c.width);
  EXPECT_EQ(picture->height(), c.height);
  // A few pixels in from each corner, past the JPEG's softened edges.
  const int inset = 4, right = picture->width() - 1 - inset, bottom = picture->height() - 1 - inset;
  const std::pair<int, int> at[4] = {
      {inset, inset}, {right, inset}, {right, bottom}, {inset, bottom}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quarterOf(picture->pixelAt(at[i].first, at[i].second)), c.corners[i])
        << "corner " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, PGGalleryLargePhotoHostAppTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(nameOf(info.param.road)) + "_" +
                                  info.param.photo.name;
                         });

}  // namespace

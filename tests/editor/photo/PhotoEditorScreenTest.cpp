// The whole photo editor through toolkit-lab's openPhotoEditor: the tools played on screen and
// the files of the result checked by their pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "tests/editor/photo/LabScript.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

namespace fs = std::filesystem;

using PhotoEditorScreenTest = photo_test::LabScript;

const cg::Pixel kPicture{200, 100, 50, 255};
const cg::Pixel kInverted{55, 155, 205, 255};
// The sample stickers' colours.
const cg::Pixel kStickerColours[] = {{242, 89, 77, 255}, {64, 153, 242, 255}, {77, 204, 102, 255}};

// The sticker bar loads its groups once it may read the photo library for the album group.
const Json kPhotosAllowed = {{"permissions", {{"photos", "authorized"}}}};

std::string line(const Json& command) { return command.dump() + "\n"; }

std::string open(const Json& options, const std::string& cb = "ed") {
  return line({{"exec", "PhotoEditorLab"}, {"action", "openPhotoEditor"}, {"args", {cb, options}}}) +
         line({{"wait", "idle"}}) + line({{"advance", 1}});
}

// Lets the editor's animations and loads finish.
std::string settle() { return line({{"advance", 1}}) + line({{"wait", "idle"}}); }

std::string waitFor(const std::string& cb) {
  return line({{"wait", "callback"}, {"callback", cb}, {"timeout", 60}}) + settle();
}

std::vector<Json> answersOf(const omvi::testing::HostRun& run, const std::string& cb) {
  std::vector<Json> out;
  for (const auto& l : run.lines) {
    if (l.value("callback", "") == cb) out.push_back(l["result"]);
  }
  return out;
}

cg::ImageRef decoded(const fs::path& path, std::size_t index = 0) {
  auto source = cg::ImageSource::createWithFile(path);
  return source && source->count() > index ? source->createImageAtIndex(index) : nullptr;
}

bool isStickerColour(const cg::Pixel& p) {
  for (const auto& c : kStickerColours) {
    if (graphics_test::near(p, c, 12)) return true;
  }
  return false;
}

TEST_F(PhotoEditorScreenTest, AStickerFromTheBarAndTheInvertFilterAreInTheResult) {
  writePng("in.png", graphics_test::solidImage(300, 300, 0xFFC86432u));
  std::string script = open({{"src", "_doc/in.png"}});
  // The sticker bar: its first page explains the long press once, on its first layout.
  script += line({{"tap", "EditImageEmotionToolBtn"}}) + settle() + settle();
  script += line({{"screenshot", (omvi::testing::sandbox() / "bar.png").string()}});
  script += line({{"tap", "Touch and hold to preview"}}) + settle();
  script += line({{"tap", {{"in", {{"class", "JRImageCollectionViewCell"}}}}}}) + settle();
  script += line({{"find", "MZStickerBar"}});
  // A new sticker explains the pinch once.
  script += line({{"tap", "Pinch to resize and rotate"}}) + settle();
  // The filter bar, scrolled to its end: filter 11 is the twelfth of thirteen.
  script += line({{"tap", "EditImageFilterToolBtn"}}) + settle();
  for (int i = 0; i < 3; ++i) {
    script += line({{"drag", {{360, 720}, {250, 720}, {120, 720}, {20, 720}}}, {"seconds", 0.5}}) + settle();
  }
  script += line({{"tap", "_MZME_filter_Invert"}}) + settle();
  // A tap on the canvas closes the bar and brings back the top bar.
  script += line({{"tap", {187, 120}}}) + settle();
  script += line({{"tap", "OK"}}) + waitFor("ed");
  auto run = play(script, kPhotosAllowed);

  auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u) << run.errors;
  EXPECT_EQ(found[0]["found"], Json::array()) << "a chosen sticker closes the bar";
  auto answers = answersOf(run, "ed");
  ASSERT_EQ(answers.size(), 1u) << run.errors;
  EXPECT_EQ(answers[0]["keepCallback"], true);
  const Json message = answers[0]["message"];
  ASSERT_EQ(message["event"], "finish") << message.dump();
  const Json edit = message["edit"];
  ASSERT_TRUE(edit.is_object()) << message.dump();
  EXPECT_EQ(edit["hasEditData"], true);
  EXPECT_TRUE(edit["durations"].is_null());
  EXPECT_EQ(edit["data"], "_doc/PhotoEditorLab/edit-1.jpg");

  auto preview = decoded(doc_ / "PhotoEditorLab" / "edit-1.preview.png");
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->width(), 300);
  ASSERT_EQ(preview->height(), 300);
  for (auto [x, y] : {std::pair{5, 5}, {294, 5}, {5, 294}, {294, 294}, {150, 20}})
    EXPECT_TRUE(graphics_test::near(preview->pixelAt(x, y), kInverted, 3)) << x << "," << y << ": inverted";
  // The sticker sits in the middle, over the filter, in its own colour.
  EXPECT_TRUE(isStickerColour(preview->pixelAt(150, 150)));
  auto poster = decoded(doc_ / "PhotoEditorLab" / "edit-1.poster.png");
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->width(), 160);
  auto data = decoded(doc_ / "PhotoEditorLab" / "edit-1.jpg");
  ASSERT_TRUE(data);
  EXPECT_TRUE(graphics_test::near(data->pixelAt(5, 5), kInverted, 8));
}

}  // namespace

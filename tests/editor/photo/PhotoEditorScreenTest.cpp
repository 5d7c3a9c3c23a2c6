// The whole photo editor through editor-lab's openPhotoEditor: the tools played on screen and
// the files of the result checked by their pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "tests/editor/photo/LabScript.h"
#include "tests/platform/graphics/TestImages.h"

namespace {

namespace fs = std::filesystem;

using PhotoEditorScreenTest = toolkit_test::LabScript;

// kInverted is 255 minus each channel of kScreenPicture: 255 - 200 = 55, 255 - 100 = 155, 255 - 50
// = 205.
const cg::Pixel kScreenPicture{200, 100, 50, 255};
const cg::Pixel kInverted{55, 155, 205, 255};
// The sample stickers' colours.
const cg::Pixel kStickerColours[] = {{242, 89, 77, 255}, {64, 153, 242, 255}, {77, 204, 102, 255}};

// The sticker bar loads its groups once it may read the photo library for the album group.
const Json kPhotosAllowed = {{"permissions", {{"photos", "authorized"}}}};

using omvi::testing::line;

// Starts the editor with the given options under callback cb, then waits for idle and runs one
// more second so that the opening animation is done before the next line.
omvi::testing::PageScript open(const Json& options, const std::string& cb = "ed") {
  return line(
             {{"exec", "PhotoEditorLab"}, {"action", "openPhotoEditor"}, {"args", {cb, options}}}) +
         line({{"wait", "idle"}}) + line({{"advance", 1}});
}

// Lets the editor's animations and loads finish.
omvi::testing::PageScript settle() { return line({{"advance", 1}}) + line({{"wait", "idle"}}); }

// Waits up to 60 seconds for the editor's answer on cb, then settles so that written files and the
// screen are final.
omvi::testing::PageScript waitFor(const std::string& cb) {
  return line({{"wait", "callback"}, {"callback", cb}, {"timeout", 60}}) + settle();
}

// Returns null when the file can't be opened or has no image at index, so callers can ASSERT_TRUE
// on the result.
cg::ImageRef decoded(const fs::path& path, std::size_t index = 0) {
  auto source = cg::ImageSource::createWithFile(path);
  return source && source->count() > index ? source->createImageAtIndex(index) : nullptr;
}

// Tolerance 12 allows for blending and compression in the written preview.
bool isStickerColour(const cg::Pixel& p) {
  for (const auto& c : kStickerColours) {
    if (graphics_test::near(p, c, 12)) return true;
  }
  return false;
}

TEST_F(PhotoEditorScreenTest, AStickerFromTheBarAndTheInvertFilterAreInTheResult) {
  writePng("in.png", graphics_test::solidImage(300, 300, 0xFFC86432u));
  omvi::testing::PageScript script = open({{"src", "_doc/in.png"}});
  // The sticker bar: its first page explains the long press once, on its first layout.
  script += line({{"tap", "EditImageEmotionToolBtn"}}) + settle() + settle();
  script += line({{"screenshot", (omvi::testing::sandbox() / "bar.png").string()}});
  // Tapping the tip dismisses it so that the next tap reaches a cell.
  script += line({{"tap", "Touch and hold to preview"}}) + settle();
  // Taps a cell found by its class, which adds that sticker to the canvas and closes the bar.
  script += line({{"tap", {{"in", {{"class", "JRImageCollectionViewCell"}}}}}}) + settle();
  script += line({{"find", "MZStickerBar"}});
  // A new sticker explains the pinch once.
  script += line({{"tap", "Pinch to resize and rotate"}}) + settle();
  // The filter bar, scrolled to its end: filter 11 is the twelfth of thirteen.
  script += line({{"tap", "EditImageFilterToolBtn"}}) + settle();
  // Three leftward swipes at screen y 720 scroll the filter bar to its end so that "Invert" is on
  // screen.
  for (int i = 0; i < 3; ++i) {
    script += line({{"drag", {{360, 720}, {250, 720}, {120, 720}, {20, 720}}}, {"seconds", 0.5}}) +
              settle();
  }
  script += line({{"tap", "Invert"}}) + settle();
  // A tap on the canvas closes the bar and brings back the top bar.
  script += line({{"tap", {187, 120}}}) + settle();
  // OK finishes the edit; waitFor collects the answer and lets the files be written.
  script += line({{"tap", "OK"}}) + waitFor("ed");
  // The photos permission is granted, because the sticker bar loads its groups only once it may
  // read the library.
  auto run = play(script, kPhotosAllowed);

  auto found = run.with("found");
  ASSERT_EQ(found.size(), 1u) << run.errors;
  EXPECT_EQ(found[0]["found"], Json::array()) << "a chosen sticker closes the bar";
  auto answers = run.answers("ed");
  ASSERT_EQ(answers.size(), 1u) << run.errors;
  // keepCallback true shows the editor keeps the callback open after finish.
  EXPECT_EQ(answers[0]["keepCallback"], true);
  const Json message = answers[0]["message"];
  ASSERT_EQ(message["event"], "finish") << message.dump();
  const Json edit = message["edit"];
  ASSERT_TRUE(edit.is_object()) << message.dump();
  EXPECT_EQ(edit["hasEditData"], true);
  // A still picture has no frame durations, so the field is null.
  EXPECT_TRUE(edit["durations"].is_null());
  EXPECT_EQ(edit["data"], "_doc/PhotoEditorLab/edit-1.jpg");

  auto preview = decoded(doc_ / "PhotoEditorLab" / "edit-1.preview.png");
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->width(), 300);
  ASSERT_EQ(preview->height(), 300);
  // Corners and the top centre are well away from the sticker, so they show only the filter.
  for (auto [x, y] : {std::pair{5, 5}, {294, 5}, {5, 294}, {294, 294}, {150, 20}})
    EXPECT_TRUE(graphics_test::near(preview->pixelAt(x, y), kInverted, 3))
        << x << "," << y << ": inverted";
  // The sticker sits in the middle, over the filter, in its own colour.
  EXPECT_TRUE(isStickerColour(preview->pixelAt(150, 150)));
  auto poster = decoded(doc_ / "PhotoEditorLab" / "edit-1.poster.png");
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->width(), 160);
  // A looser tolerance of 8 than the PNG preview's 3, because the data file is JPEG.
  auto data = decoded(doc_ / "PhotoEditorLab" / "edit-1.jpg");
  ASSERT_TRUE(data);
  EXPECT_TRUE(graphics_test::near(data->pixelAt(5, 5), kInverted, 8));
}

TEST_F(PhotoEditorScreenTest, AnAnimatedGifGivesAGifWithItsDelaysAndNoMosaicTool) {
  // Two frames, 120 x 90, with delays of 0.3 and 0.5 seconds, written as the source for the
  // editor.
  auto gif = cg::ImageDestination::create("com.compuserve.gif", 2);
  gif->addImage(graphics_test::solidImage(120, 90, 0xFF00C800u), {.delayTime = 0.3});
  gif->addImage(graphics_test::solidImage(120, 90, 0xFF0000C8u), {.delayTime = 0.5});
  auto bytes = gif->finalize();
  ASSERT_TRUE(bytes);
  std::ofstream(doc_ / "anim.gif", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()),
             static_cast<std::streamsize>(bytes->size()));
  // The picture fills the width, 281 points tall around the middle of the screen (y 406).
  omvi::testing::PageScript script = open({{"src", "_doc/anim.gif"}});
  // Both finds are queued first: the mosaic tool should be missing for an animated source and the
  // pen present.
  script += line({{"find", "EditImageMosaicToolBtn"}}) + line({{"find", "EditImagePenToolBtn"}});
  script += line({{"tap", "EditImagePenToolBtn"}}) + settle();
  // Screen y 406 is the picture's vertical middle, which maps to row 45 of each 90-row frame.
  script += line({{"drag", {{40, 406}, {150, 406}, {250, 406}, {335, 406}}}, {"seconds", 0.4}}) +
            settle() + settle();
  script += line({{"tap", "OK"}}) + waitFor("ed");
  auto run = play(script);

  auto found = run.with("found");
  ASSERT_EQ(found.size(), 2u) << run.errors;
  EXPECT_EQ(found[0]["found"], Json::array()) << "no mosaic for a moving picture";
  EXPECT_EQ(found[1]["found"].size(), 1u);
  auto answers = run.answers("ed");
  ASSERT_EQ(answers.size(), 1u) << run.errors;
  const Json edit = answers[0]["message"]["edit"];
  ASSERT_TRUE(edit.is_object()) << answers[0].dump();
  EXPECT_EQ(edit["data"], "_doc/PhotoEditorLab/edit-1.gif");
  // One duration per frame, copied from the source's delays.
  ASSERT_EQ(edit["durations"].size(), 2u);
  EXPECT_NEAR(edit["durations"][0].get<double>(), 0.3, 1e-6);
  EXPECT_NEAR(edit["durations"][1].get<double>(), 0.5, 1e-6);

  auto source = cg::ImageSource::createWithFile(doc_ / "PhotoEditorLab" / "edit-1.gif");
  ASSERT_TRUE(source);
  ASSERT_EQ(source->count(), 2u);
  const cg::Pixel backgrounds[] = {{0, 200, 0, 255}, {0, 0, 200, 255}};
  const double delays[] = {0.3, 0.5};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Each frame's delay is read back from the written GIF and not only from the answer.
    EXPECT_NEAR(source->propertiesAtIndex(i).delayTime.value_or(0), delays[i], 1e-6);
    auto frame = source->createImageAtIndex(i);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 120);
    EXPECT_TRUE(graphics_test::near(frame->pixelAt(5, 5), backgrounds[i], 12));
    // The stroke crosses every frame at mid-height.
    EXPECT_FALSE(graphics_test::near(frame->pixelAt(60, 45), backgrounds[i], 40)) << "the stroke";
  }
}

TEST_F(PhotoEditorScreenTest, APageSheetStaysWhileTheEditorShowsAndGoesWithASwipeOnceItIsPopped) {
  writePng("in.png", graphics_test::solidImage(300, 300, 0xFFC86432u));
  // A swipe down from the top of the sheet: on the editor's top bar, then on the page under it.
  const omvi::testing::PageScript swipe =
      line({{"drag",
             {{{"in", {{"class", "UIDropShadowView"}}}, {"at", {0.5, 0.03}}},
              {{"in", {{"class", "UIDropShadowView"}}}, {"at", {0.5, 0.5}}},
              {{"in", {{"class", "UIDropShadowView"}}}, {"at", {0.5, 0.9}}}}},
            {"seconds", 0.3}}) +
      settle();
  omvi::testing::PageScript script = open({{"src", "_doc/in.png"}, {"pageSheet", true}});
  // The first swipe lands while the editor is pushed; both the sheet and the editing view should
  // still be found.
  script += swipe + line({{"find", "UIDropShadowView"}}) + line({{"find", "MZEditingView"}});
  script += line({{"tap", "Cancel"}}) + waitFor("ed");
  script += line({{"find", "MZEditingView"}});
  // The same swipe after Cancel should dismiss the sheet.
  script += swipe + line({{"find", "UIDropShadowView"}});
  auto run = play(script);

  auto found = run.with("found");
  ASSERT_EQ(found.size(), 4u) << run.errors;
  EXPECT_EQ(found[0]["found"].size(), 1u) << "the sheet stays under the editor";
  EXPECT_EQ(found[1]["found"].size(), 1u);
  EXPECT_EQ(found[2]["found"], Json::array()) << "cancel pops the editor";
  EXPECT_EQ(found[3]["found"], Json::array()) << "the sheet is swiped away";
  auto answers = run.answers("ed");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["message"], (Json{{"event", "cancel"}}));
}

TEST_F(PhotoEditorScreenTest, CropToASizeAnswersThroughTheBlocksAndBadInputIsRefused) {
  writePng("in.png", graphics_test::solidImage(300, 300, 0xFFC86432u));
  omvi::testing::PageScript script =
      open({{"src", "_doc/in.png"}, {"crop", {300, 200}}, {"operationType", 32}}, "crop");
  script += line({{"tap", "EditImageConfirmBtn"}}) + waitFor("crop");
  // A second editor in the same play, with callback "again", checks that Cancel answers
  // cropCancel.
  script += open({{"src", "_doc/in.png"}, {"crop", {300, 200}}, {"operationType", 32}}, "again");
  script += line({{"tap", "EditImageCancelBtn"}}) + waitFor("again");
  // Each entry should be refused: missing or unreadable src, crop sizes with a zero, one number,
  // an overlarge, negative or fractional value, a negative operationType, attrs as an array,
  // pageSheet as a string, and a path outside _doc.
  const Json bad[] = {
      Json::object(),
      {{"src", "_doc/missing.png"}},
      {{"src", "_doc/in.png"}, {"crop", {0, 200}}},
      {{"src", "_doc/in.png"}, {"crop", {300}}},
      {{"src", "_doc/in.png"}, {"crop", {3e9, 200}}},
      {{"src", "_doc/in.png"}, {"crop", {300, -1e300}}},
      {{"src", "_doc/in.png"}, {"crop", {300.5, 200}}},
      {{"src", "_doc/in.png"}, {"operationType", -1}},
      {{"src", "_doc/in.png"}, {"attrs", {1, 2}}},
      {{"src", "_doc/in.png"}, {"pageSheet", "yes"}},
      {{"src", "/etc/passwd"}},
  };
  for (std::size_t i = 0; i < std::size(bad); ++i) {
    const std::string cb = "bad" + std::to_string(i);
    // Only a 10-second wait and no settle, since a refusal should answer at once without opening a
    // screen.
    script +=
        line({{"exec", "PhotoEditorLab"}, {"action", "openPhotoEditor"}, {"args", {cb, bad[i]}}}) +
        line({{"wait", "callback"}, {"callback", cb}, {"timeout", 10}});
  }
  auto run = play(script);

  auto crop = run.answers("crop");
  ASSERT_EQ(crop.size(), 1u) << run.errors;
  ASSERT_EQ(crop[0]["message"]["event"], "cropSuccess") << crop[0].dump();
  EXPECT_EQ(crop[0]["message"]["image"], "_doc/PhotoEditorLab/crop-1.png");
  auto image = decoded(doc_ / "PhotoEditorLab" / "crop-1.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 300);
  // The 3:2 centre of a 300 x 300 picture is the full 300 width by 300 * 2 / 3 = 200.
  EXPECT_EQ(image->height(), 200) << "the 3:2 centre of the picture";
  EXPECT_TRUE(graphics_test::near(image->pixelAt(150, 100), kScreenPicture, 3));
  // The picture is one solid colour, so every edge of the crop must keep it.
  graphics_test::expectEdges(*image, kScreenPicture, 3);
  auto again = run.answers("again");
  ASSERT_EQ(again.size(), 1u) << run.errors;
  EXPECT_EQ(again[0]["message"], (Json{{"event", "cropCancel"}}));
  for (std::size_t i = 0; i < std::size(bad); ++i)
    EXPECT_EQ(run.answer("bad" + std::to_string(i))["status"], 2) << bad[i].dump();
}

TEST_F(PhotoEditorScreenTest, APhonePhotoIsEditedUprightAsItsExifOrientationSays) {
  // Stored sideways with orientation right (EXIF 6), as phones write portraits: upright it is
  // the 200 x 300 quarters picture.
  auto stored = graphics_test::quadrantImage(200, 300)->applyingExifOrientation(8);
  auto jpeg = ui::ImageJPEGRepresentation(
      *ui::Image::imageWithCGImage(stored, 1, ui::ImageOrientation::Right), 0.95);
  ASSERT_TRUE(jpeg);
  std::ofstream(doc_ / "phone.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg->data()),
             static_cast<std::streamsize>(jpeg->size()));
  omvi::testing::PageScript script =
      open({{"src", "_doc/phone.jpg"}, {"crop", {200, 300}}, {"operationType", 32}}, "crop");
  script += line({{"tap", "EditImageConfirmBtn"}}) + waitFor("crop");
  auto run = play(script);

  auto crop = run.answers("crop");
  ASSERT_EQ(crop.size(), 1u) << run.errors;
  ASSERT_EQ(crop[0]["message"]["event"], "cropSuccess") << crop[0].dump();
  auto image = decoded(doc_ / "PhotoEditorLab" / "crop-1.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 200) << "the whole upright picture is the 2:3 crop";
  EXPECT_EQ(image->height(), 300);
  const std::pair<int, int> corners[] = {{10, 10}, {190, 10}, {10, 290}, {190, 290}};
  // Upright, the quadrant picture has red at top left, green at top right, blue at bottom left and
  // white at bottom right; the tolerance of 24 allows for JPEG loss.
  const cg::Pixel upright[] = {graphics_test::kRed, graphics_test::kGreen, graphics_test::kBlue,
                               graphics_test::kWhite};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(
        graphics_test::near(image->pixelAt(corners[i].first, corners[i].second), upright[i], 24))
        << "corner " << i;
  }
}

}  // namespace

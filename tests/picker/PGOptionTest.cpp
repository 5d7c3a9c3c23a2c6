/*
 * Tests how the gallery and camera option classes turn a JSON options object into typed settings:
 * their defaults, what each key accepts, and which values fall back to a default, are truncated or
 * are clamped. Most cases build an option from a single-key object and run a check callback on it,
 * with the dumped JSON as trace. One test writes a real file, because the gallery's save path for
 * several picks depends on whether the named file exists.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "picker/PGCameraOption.h"
#include "picker/PGGalleryOption.h"
#include "platform/foundation/Json.h"
#include "runtime/core/PTPathUtil.h"

namespace {

// Passed as the second argument of every gallery option; none of these tests reads it back.
const cg::Rect kStaff{{0, 0}, {375, 667}};

TEST(PGGalleryOptionTest, DefaultsAndWhatAnEmptyDictionaryGives) {
  auto option = PGGalleryOption::optionWithJSON(Json::object(), kStaff);
  EXPECT_EQ(option->savePath(), "_doc/gallery_temp/");
  EXPECT_EQ(option->filters(), 1);
  EXPECT_EQ(option->maximum(), 9);
  EXPECT_EQ(option->quality(), 80);
  EXPECT_EQ(option->compressMode(), 2);
  EXPECT_TRUE(option->resize());
  EXPECT_TRUE(option->editable());
  EXPECT_TRUE(option->animation());
  EXPECT_FALSE(option->videoCompress());
  EXPECT_FALSE(option->isCropToSize());
  EXPECT_FALSE(option->rectValid());

  // Input that is not an object still yields an option, but without the default save path an empty
  // object gets; numeric defaults such as maximum 9 remain.
  for (const Json& notADictionary : {Json(), Json(3), Json("text"), Json::array({1})}) {
    auto plain = PGGalleryOption::optionWithJSON(notADictionary, kStaff);
    EXPECT_EQ(plain->savePath(), std::nullopt) << notADictionary.dump();
    EXPECT_EQ(plain->maximum(), 9);
  }
}

TEST(PGGalleryOptionTest, EachStepReadsItsKey) {
  struct Case {
    Json options;
    std::function<void(const PGGalleryOption&)> check;
  };
  // Strings such as "true", "YES", "0" and "false" count as booleans for most flags, but multiple
  // takes only JSON booleans and numbers; an empty or non-string filename keeps the default path.
  // Quality 0 falls back to 80, 55.9 truncates to 55 and 150 passes unclamped. For sizeType, an
  // array with both entries or a value that is not an array gives 2, "compressed" alone 0 and
  // "original" alone 1; filter names match regardless of case.
  const Case cases[] = {
      {{{"filename", "_doc/out/"}}, [](auto& o) { EXPECT_EQ(o.savePath(), "_doc/out/"); }},
      {{{"filename", ""}}, [](auto& o) { EXPECT_EQ(o.savePath(), "_doc/gallery_temp/"); }},
      {{{"filename", 5}}, [](auto& o) { EXPECT_EQ(o.savePath(), "_doc/gallery_temp/"); }},
      {{{"permissionAlert", "true"}}, [](auto& o) { EXPECT_TRUE(o.permissionAlert()); }},
      {{{"permissionAlert", 0}}, [](auto& o) { EXPECT_FALSE(o.permissionAlert()); }},
      {{{"confirmText", "Send"}}, [](auto& o) { EXPECT_EQ(o.confirmText(), "Send"); }},
      {{{"confirmText", 7}}, [](auto& o) { EXPECT_EQ(o.confirmText(), ""); }},
      {{{"crop", {{"width", 300}, {"height", "200"}}}},
       [](auto& o) {
         // A numeric string such as "200" is read as a number inside crop; keys the crop object
         // lacks, like quality and resize, keep their defaults.
         EXPECT_EQ(o.cropWidth(), 300);
         EXPECT_EQ(o.cropHeight(), 200);
         EXPECT_EQ(o.quality(), 80);
         EXPECT_TRUE(o.resize()) << "absent keeps the default";
         // Cropping to size needs both width and height nonzero, so 1 x 0 in the next case does
         // not count.
         EXPECT_TRUE(o.isCropToSize());
       }},
      {{{"crop", {{"width", 1}, {"height", 0}}}}, [](auto& o) { EXPECT_FALSE(o.isCropToSize()); }},
      {{{"crop", {{"quality", 0}}}}, [](auto& o) { EXPECT_EQ(o.quality(), 80); }},
      {{{"crop", {{"quality", 55.9}}}}, [](auto& o) { EXPECT_EQ(o.quality(), 55); }},
      {{{"crop", {{"quality", 150}}}}, [](auto& o) { EXPECT_EQ(o.quality(), 150); }},
      {{{"crop", {{"resize", false}, {"saveToAlbum", "YES"}}}},
       [](auto& o) {
         // The crop object itself is kept as given; a crop that is not an object is stored as
         // null.
         EXPECT_FALSE(o.resize());
         EXPECT_TRUE(o.saveToAlbum());
         EXPECT_TRUE(o.crop().is_object());
       }},
      {{{"crop", "300x200"}}, [](auto& o) { EXPECT_TRUE(o.crop().is_null()); }},
      {{{"editable", false}}, [](auto& o) { EXPECT_FALSE(o.editable()); }},
      {{{"editable", "0"}}, [](auto& o) { EXPECT_FALSE(o.editable()); }},
      {{{"videoCompress", 1}}, [](auto& o) { EXPECT_TRUE(o.videoCompress()); }},
      {{{"animation", "false"}}, [](auto& o) { EXPECT_FALSE(o.animation()); }},
      {{{"animation", Json::object()}}, [](auto& o) { EXPECT_TRUE(o.animation()); }},
      {{{"multiple", "true"}}, [](auto& o) { EXPECT_FALSE(o.multiple()) << "only numbers count"; }},
      {{{"multiple", true}}, [](auto& o) { EXPECT_TRUE(o.multiple()); }},
      {{{"sizeType", {"original", "compressed"}}}, [](auto& o) { EXPECT_EQ(o.compressMode(), 2); }},
      {{{"sizeType", {"compressed"}}}, [](auto& o) { EXPECT_EQ(o.compressMode(), 0); }},
      {{{"sizeType", {"original"}}}, [](auto& o) { EXPECT_EQ(o.compressMode(), 1); }},
      {{{"sizeType", "original"}}, [](auto& o) { EXPECT_EQ(o.compressMode(), 2); }},
      {{{"maximum", 3}}, [](auto& o) { EXPECT_EQ(o.maximum(), 3); }},
      {{{"maximum", 4.7}}, [](auto& o) { EXPECT_EQ(o.maximum(), 4); }},
      {{{"maximum", "3"}}, [](auto& o) { EXPECT_EQ(o.maximum(), 9); }},
      {{{"selected", {"_doc/a.jpg", 4, "_doc/b.jpg"}}},
       [](auto& o) {
         // Entries that are not strings, like the 4, are dropped and the rest keep their order.
         EXPECT_EQ(o.selected(), (std::vector<std::string>{"_doc/a.jpg", "_doc/b.jpg"}));
       }},
      {{{"filter", "NONE"}}, [](auto& o) { EXPECT_EQ(o.filters(), 0); }},
      {{{"filter", "Video"}}, [](auto& o) { EXPECT_EQ(o.filters(), 2); }},
      {{{"filter", "image"}}, [](auto& o) { EXPECT_EQ(o.filters(), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.dump());
    c.check(*PGGalleryOption::optionWithJSON(c.options, kStaff));
  }
}

// A save path naming an existing file becomes its folder only when several picks are allowed; with
// a single pick, or when the file does not exist, the path is kept as written.
TEST(PGGalleryOptionTest, SeveralPicksIntoANamedFileGoToItsFolder) {
  auto file = PTPathUtil::absolutePath("_doc/picks/one.jpg", nullptr);
  ASSERT_TRUE(file);
  // The file must exist on disk before the options are built, since the folder rule checks for it.
  std::filesystem::create_directories(std::filesystem::path(*file).parent_path());
  std::ofstream(*file) << "x";

  auto multiple = PGGalleryOption::optionWithJSON(
      {{"filename", "_doc/picks/one.jpg"}, {"multiple", 1}}, kStaff);
  EXPECT_EQ(multiple->savePath(), "_doc/picks/");
  auto single = PGGalleryOption::optionWithJSON({{"filename", "_doc/picks/one.jpg"}}, kStaff);
  EXPECT_EQ(single->savePath(), "_doc/picks/one.jpg");
  auto missing = PGGalleryOption::optionWithJSON(
      {{"filename", "_doc/picks/two.jpg"}, {"multiple", 1}}, kStaff);
  EXPECT_EQ(missing->savePath(), "_doc/picks/two.jpg");
}

// The camera defaults differ from the gallery's: compress mode 1 instead of 2, video compression
// on, and no save path at all, not even for an empty object.
TEST(PGCameraOptionTest, DefaultsAndEachStep) {
  auto defaults = PGCameraOption::optionWithJSON(Json::object());
  EXPECT_EQ(defaults->resolution(), 4);
  EXPECT_EQ(defaults->encodingType(), 1);
  EXPECT_EQ(defaults->cameraDevice(), 0);
  EXPECT_EQ(defaults->compressMode(), 1);
  EXPECT_TRUE(defaults->videoCompress());
  EXPECT_EQ(defaults->savePath(), std::nullopt);
  EXPECT_EQ(defaults->quality(), 80);
  EXPECT_EQ(PGCameraOption::optionWithJSON(Json("x"))->resolution(), 4);

  struct Case {
    Json options;
    std::function<void(const PGCameraOption&)> check;
  };
  // Resolution strings match exactly and case-sensitively: "HIGH" is unknown and keeps 4, as "PNG"
  // keeps encoding type 1. Unlike the gallery, an empty filename is stored as "". Index 2, as
  // number or numeric string, selects camera device 1 and index 1 device 0; a duration given as a
  // string is ignored.
  const Case cases[] = {
      {{{"resolution", "640*480"}}, [](auto& o) { EXPECT_EQ(o.resolution(), 3); }},
      {{{"resolution", "960*540"}}, [](auto& o) { EXPECT_EQ(o.resolution(), 5); }},
      {{{"resolution", "high"}}, [](auto& o) { EXPECT_EQ(o.resolution(), 0); }},
      {{{"resolution", "medium"}}, [](auto& o) { EXPECT_EQ(o.resolution(), 1); }},
      {{{"resolution", "low"}}, [](auto& o) { EXPECT_EQ(o.resolution(), 2); }},
      {{{"resolution", "HIGH"}}, [](auto& o) { EXPECT_EQ(o.resolution(), 4); }},
      {{{"crop", {{"width", 10}, {"height", 20}, {"quality", 55.9}}}},
       [](auto& o) {
         EXPECT_TRUE(o.isCropToSize());
         EXPECT_EQ(o.quality(), 55);
       }},
      {{{"videoCompress", false}}, [](auto& o) { EXPECT_FALSE(o.videoCompress()); }},
      {{{"sizeType", {"compressed"}}}, [](auto& o) { EXPECT_EQ(o.compressMode(), 0); }},
      {{{"format", "png"}}, [](auto& o) { EXPECT_EQ(o.encodingType(), 0); }},
      {{{"format", "PNG"}}, [](auto& o) { EXPECT_EQ(o.encodingType(), 1); }},
      {{{"filename", ""}}, [](auto& o) { EXPECT_EQ(o.savePath(), ""); }},
      {{{"filename", "_doc/cam/"}}, [](auto& o) { EXPECT_EQ(o.savePath(), "_doc/cam/"); }},
      {{{"index", "2"}}, [](auto& o) { EXPECT_EQ(o.cameraDevice(), 1); }},
      {{{"index", 2}}, [](auto& o) { EXPECT_EQ(o.cameraDevice(), 1); }},
      {{{"index", 1}}, [](auto& o) { EXPECT_EQ(o.cameraDevice(), 0); }},
      {{{"videoMaximumDuration", 2.5}}, [](auto& o) { EXPECT_EQ(o.videoMaximumDuration(), 2.5f); }},
      {{{"videoMaximumDuration", "3"}}, [](auto& o) { EXPECT_EQ(o.videoMaximumDuration(), 0); }},
      {{{"popover", {{"left", 10}, {"top", 20.7}, {"width", 30}, {"height", 40}}}},
       [](auto& o) {
         // Every popover field must be a number; the fractional top 20.7 truncates to 20.
         EXPECT_TRUE(o.rectValid());
         EXPECT_EQ(o.rect(), (cg::Rect{{10, 20}, {30, 40}}));
       }},
      {{{"popover", {{"left", 10}, {"top", 20}, {"width", 30}, {"height", "40"}}}},
       [](auto& o) {
         // A non-numeric height stays 0 while the other fields are still stored, and the rect is
         // marked invalid.
         EXPECT_FALSE(o.rectValid());
         EXPECT_EQ(o.rect(), (cg::Rect{{10, 20}, {30, 0}}));
       }},
      {{{"popover", {{"left", 10}, {"top", 20}, {"width", 30}}}},
       [](auto& o) { EXPECT_FALSE(o.rectValid()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.dump());
    c.check(*PGCameraOption::optionWithJSON(c.options));
  }
}

// Numbers beyond int range saturate: 1e300 gives the int maximum and -1e300 the minimum. "1e999"
// exceeds the double range, so quality falls back to 80; a duration of 1e300 reads 0, and a huge
// maximum must not wrap to a negative count.
TEST(PGOptionTest, OutOfRangeNumbersAreClamped) {
  auto camera = PGCameraOption::optionWithJSON(
      {{"crop", {{"width", 1e300}, {"height", -1e300}, {"quality", "1e999"}}},
       {"index", 1e300},
       {"videoMaximumDuration", 1e300}});
  EXPECT_EQ(camera->cropWidth(), std::numeric_limits<int>::max());
  EXPECT_EQ(camera->cropHeight(), std::numeric_limits<int>::min());
  EXPECT_EQ(camera->quality(), 80);
  EXPECT_EQ(camera->videoMaximumDuration(), 0);
  auto gallery = PGGalleryOption::optionWithJSON({{"maximum", 1e300}}, kStaff);
  EXPECT_GT(gallery->maximum(), 0);
}

}  // namespace

/*
 * Checks how PGZCompressImgOptions turns a page's option object into the values image compression
 * uses: quality as a fraction, a quarter-turn rotation, an output format code with a matching
 * default file name, the input and output path texts, and the overwrite flag. Parsing happens in
 * parse_withContext_withBaseUrl. The output size and clip rectangle are computed only afterwards,
 * when parseScaleSize or parseClipSize is given the picture's size. Each test walks a table of
 * inputs under SCOPED_TRACE, so a failing case names its input.
 */
#include "plugins/zip/PGZCompressImgOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/PTPathUtil.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

// The default app's documents folder joined with rest; used to show that parsing created no folder
// there.
std::string docPath(const std::string& rest) {
  return omvi::core::CoreAppInfo::defaultAppInfo()->documentPath() + "/" + rest;
}

// Parses with no context and the base "_doc/pages/"; paths are not resolved against it, as
// "pic.jpg" coming back unchanged shows.
std::shared_ptr<PGZCompressImgOptions> parsed(Json options) {
  return PGZCompressImgOptions::parse_withContext_withBaseUrl(options, nullptr, "_doc/pages/");
}

TEST(PGZCompressImgOptionsTest, QualityIsAPercentKeptWithinRange) {
  struct Case {
    Json quality;
    double expected;
  };
  // 80 becomes 0.8; 150 is capped at 1; -5 is raised to 0.001 while 0 stays 0; "70" is read as a
  // number and "abc" as 0; 55.9 gives 0.55, so the fraction is dropped before dividing by 100; a
  // missing value or an array gives 0.5.
  const Case cases[] = {{80, 0.8},  {150, 1}, {-5, 0.001},  {nullptr, 0.5},      {"70", 0.7},
                        {"abc", 0}, {0, 0},   {55.9, 0.55}, {Json::array(), 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality.dump());
    Json options = {{"src", "_doc/a.jpg"}};
    // The null row leaves the key out, so it tests the default rather than an explicit null.
    if (!c.quality.is_null()) options["quality"] = c.quality;
    EXPECT_DOUBLE_EQ(parsed(options)->outputQuality(), c.expected);
  }
}

TEST(PGZCompressImgOptionsTest, OnlyQuarterTurnsRotate) {
  struct Case {
    Json rotate;
    int expected;
  };
  // 90, 180 and 270 are kept, whether given as numbers or text; 90.5 is truncated to 90; any other
  // angle, including 360 and -90, and unreadable or null values give 0.
  const Case cases[] = {{90, 90}, {180, 180}, {270, 270}, {"180", 180}, {90.5, 90},
                        {45, 0},  {360, 0},   {-90, 0},   {"abc", 0},   {nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate.dump());
    EXPECT_EQ(parsed({{"src", "_doc/a.jpg"}, {"rotate", c.rotate}})->transform(), c.expected);
  }
}

TEST(PGZCompressImgOptionsTest, FormatComesFromTheOptionElseTheSourceExtension) {
  struct Case {
    const char* src;
    Json format;
    int expected;
  };
  // 1 means PNG and 0 means JPEG. A text format wins in any letter case. Otherwise the source
  // extension decides, also in any case: gif or no extension gives JPEG. A non-text format such as
  // 7 is ignored, so "a.png" still gives PNG.
  const Case cases[] = {
      {"_doc/a.jpg", "PNG", 1},    {"_doc/a.png", "jpeg", 0},  {"_doc/a.png", "JpG", 0},
      {"_doc/a.PNG", nullptr, 1},  {"_doc/a.gif", nullptr, 0}, {"_doc/a", nullptr, 0},
      {"_doc/a.Jpeg", nullptr, 0}, {"_doc/a.png", 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.src) + " " + c.format.dump());
    auto options = parsed({{"src", c.src}, {"format", c.format}});
    EXPECT_EQ(options->outputFormat(), c.expected);
    // The default output name's extension follows the chosen format.
    EXPECT_EQ(fs::path(options->defaultOutputName()).extension(),
              c.expected == 1 ? ".png" : ".jpg");
  }
}

// The paths stay the page's texts: the feature finds the places they name when the call is made,
// so parsing looks nothing up and makes no folder.
TEST(PGZCompressImgOptionsTest, PathsStayThePagesTexts) {
  auto relative = parsed({{"src", "pic.jpg"}});
  EXPECT_EQ(relative->inputPath(), "pic.jpg");
  // Without "dst" the result gets a new name, in the app's documents.
  EXPECT_FALSE(relative->outputPath().has_value());
  EXPECT_EQ(relative->defaultOutputName().rfind("compressImg_", 0), 0u);

  EXPECT_EQ(parsed({{"src", "/etc/passwd"}})->inputPath(), "/etc/passwd");
  // A non-text, empty or NUL-containing source, or options that are not an object, give no input
  // path.
  EXPECT_FALSE(parsed({{"src", 5}})->inputPath().has_value());
  EXPECT_FALSE(parsed({{"src", ""}})->inputPath().has_value());
  // Built with an explicit length so the string keeps its NUL byte and the "b.png" after it.
  EXPECT_FALSE(parsed({{"src", std::string("_doc/a\0b.png", 12)}})->inputPath().has_value());
  EXPECT_FALSE(parsed(Json::array({"_doc/a.png"}))->inputPath().has_value());
  // Nothing else is read without a source.
  EXPECT_FALSE(parsed({{"dst", "_doc/out.jpg"}})->outputPath().has_value());

  // A text dst is kept as written and a non-text one gives none; no "made" folder appears in the
  // documents.
  EXPECT_EQ(parsed({{"src", "_doc/a.png"}, {"dst", "_doc/made/b.png"}})->outputPath(),
            "_doc/made/b.png");
  EXPECT_FALSE(parsed({{"src", "_doc/a.png"}, {"dst", 7}})->outputPath().has_value());
  EXPECT_FALSE(fs::exists(docPath("made")));
}

TEST(PGZCompressImgOptionsTest, OverwriteIsATrueBooleanOrANumberOtherThanZero) {
  struct Case {
    Json value;
    bool expected;
  };
  // true and any non-zero number, including 0.5, count; the text "true", false, 0 and null do not.
  const Case cases[] = {{true, true}, {1, true},       {0.5, true},     {false, false},
                        {0, false},   {"true", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(parsed({{"src", "_doc/a.jpg"}, {"overwrite", c.value}})->isOverwrite(), c.expected);
  }
}

TEST(PGZCompressImgOptionsTest, ScaleSizeFollowsTheCssRules) {
  struct Case {
    Json width, height;
    cg::Size expected;
  };
  // The source is 2000x1000. One given side keeps the aspect ratio: width 50% gives 1000x500, and
  // height 250px gives 500x250. Two given sides are taken as they are (400x100). Missing, "auto",
  // 0 or negative sizes keep 2000x1000, and 300% enlarges to 6000x3000.
  const Case cases[] = {
      {"50%", nullptr, {1000, 500}},    {nullptr, "250px", {500, 250}},  {400, 100, {400, 100}},
      {nullptr, nullptr, {2000, 1000}}, {"auto", "auto", {2000, 1000}},  {0, nullptr, {2000, 1000}},
      {"-10px", nullptr, {2000, 1000}}, {"300%", nullptr, {6000, 3000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width.dump() + " " + c.height.dump());
    Json options = {{"src", "_doc/a.jpg"}};
    if (!c.width.is_null()) options["width"] = c.width;
    if (!c.height.is_null()) options["height"] = c.height;
    auto o = parsed(options);
    // outputSize is read only after parseScaleSize has been given the source size.
    o->parseScaleSize({2000, 1000});
    EXPECT_EQ(o->outputSize(), c.expected);
  }
}

TEST(PGZCompressImgOptionsTest, ClipRulesLimitTheClipToTheRoomLeft) {
  struct Case {
    const char* label;
    Json clip;
    bool valid;
    cg::Rect expected;
  };
  // The room is 400x200, and percentages are of it: left 25% is 100, top 50% is 100, width 50% is
  // 200, height 25% is 50. A width whose height is missing or past the room takes its height from
  // the 2:1 ratio (100 gives 50, 40 gives 20). With nothing usable, the clip runs from left and
  // top to the edges (300x150 from 100,50; 100x180 from 300,20). A left or top at the room's edge,
  // negative or unreadable makes the clip invalid.
  const Case cases[] = {
      {"no clip", nullptr, true, cg::Rect::make(0, 0, 400, 200)},
      {"not a dictionary", "10px", true, cg::Rect::make(0, 0, 400, 200)},
      {"both usable",
       {{"left", 10}, {"top", "20px"}, {"width", 100}, {"height", 50}},
       true,
       cg::Rect::make(10, 20, 100, 50)},
      {"percentages",
       {{"left", "25%"}, {"top", "50%"}, {"width", "50%"}, {"height", "25%"}},
       true,
       cg::Rect::make(100, 100, 200, 50)},
      {"left and top default to 0", {{"width", 100}}, true, cg::Rect::make(0, 0, 100, 50)},
      {"nothing usable: to the edges",
       {{"left", 100}, {"top", 50}},
       true,
       cg::Rect::make(100, 50, 300, 150)},
      {"width past the room, usable height",
       {{"left", 300}, {"width", 200}, {"height", 100}},
       true,
       cg::Rect::make(300, 0, 200, 100)},
      {"width past the room, no height",
       {{"left", 300}, {"top", 20}, {"width", 200}},
       true,
       cg::Rect::make(300, 20, 100, 180)},
      {"height past the room",
       {{"top", 150}, {"width", 40}, {"height", 100}},
       true,
       cg::Rect::make(0, 150, 40, 20)},
      {"left at the width", {{"left", 400}, {"width", 10}}, false, {}},
      {"top at the height", {{"top", "100%"}}, false, {}},
      {"negative left", {{"left", -1}}, false, {}},
      {"unreadable top", {{"top", "auto"}}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Json options = {{"src", "_doc/a.jpg"}};
    if (!c.clip.is_null()) options["clip"] = c.clip;
    auto o = parsed(options);
    o->parseClipSize({400, 200});
    EXPECT_EQ(o->isClipValid(), c.valid);
    // clipRect is compared only for valid clips; for the others only the flag is checked.
    if (c.valid) {
      EXPECT_EQ(o->clipRect(), c.expected);
    }
  }
}

}  // namespace

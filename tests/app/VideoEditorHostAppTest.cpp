// The script's "videoEditor" caller: refusing what the sandbox refuses before any editor opens,
// and answering a cancel, a finish without edits and an export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "testing/EditClip.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace fs = std::filesystem;

namespace {

using omvi::testing::PageScript;

// Writes `script` after the page's own lines.
std::function<void(std::ostream&)> writing(const PageScript& script) {
  return [&script](std::ostream& out) { out << script.text(); };
}

// A small silent clip: 64 × 48 at 10 frames a second.
void writeSmallClip(const fs::path& file, double seconds) {
  omvi::testing::edit::writeClip(file, {.width = 64,
                                        .height = 48,
                                        .fps = 10,
                                        .seconds = seconds,
                                        .sound = omvi::testing::edit::ClipOptions::Sound::None});
}

TEST(VideoEditorHostAppTest, AMissingOrRefusedPathAnswersStatusTwoAtOnce) {
  fs::path root = omvi::testing::sandbox();
  omvi::testing::HostAppPage page(OMVI_HOSTAPP_PATH, root / "data");
  std::string reason;
  ASSERT_TRUE(page.start(reason)) << reason;
  fs::create_directories(page.doc());
  std::ofstream(page.doc() + "/clip.mp4") << "not looked at before the paths pass";
  const std::string outside = (root / "outside.m4a").string();
  std::ofstream(outside) << "x";

  struct Case {
    const char* name;
    Json request;
  };
  const Case cases[] = {
      {"missing source", {{"src", "_doc/none.mp4"}, {"dst", "_doc/out.mp4"}}},
      {"source outside", {{"src", "file://" + outside}, {"dst", "_doc/out.mp4"}}},
      {"source leaving its root", {{"src", "_doc/../../outside.m4a"}, {"dst", "_doc/out.mp4"}}},
      {"pick never answered", {{"src", {{"answer", "nopick"}}}, {"dst", "_doc/out.mp4"}}},
      {"read-only target", {{"src", "_doc/clip.mp4"}, {"dst", "_www/out.mp4"}}},
      {"target outside", {{"src", "_doc/clip.mp4"}, {"dst", outside}}},
      {"music outside",
       {{"src", "_doc/clip.mp4"},
        {"dst", "_doc/out.mp4"},
        {"attrs", {{"MZVideoEditAudioUrlsAttributeName", {"_doc/clip.mp4", outside}}}}}},
  };
  PageScript script;
  int n = 0;
  for (const Case& c : cases) {
    Json request = c.request;
    request["callback"] = "ve" + std::to_string(++n);
    script.line({{"videoEditor", request}});
  }
  ASSERT_TRUE(page.run("", writing(script), nullptr)) << page.errors();
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = page.result("ve" + std::to_string(++n));
    EXPECT_EQ(answer.value("status", 0), 2) << answer.dump();
    EXPECT_EQ(answer["message"].value("code", 0), -1) << answer.dump();
  }
  EXPECT_FALSE(fs::exists(page.doc() + "/out.mp4"));
}

TEST(VideoEditorHostAppTest, AMalformedRequestIsAFailedLine) {
  auto run =
      PageScript()
          .line(Json::parse(R"({"videoEditor": {"callback": "v", "src": "_doc/a.mp4"}})"))
          .line(Json::parse(R"({"videoEditor": {"callback": "v", "src": 3, "dst": "_doc/b.mp4"}})"))
          .line(Json::parse(
              R"({"videoEditor": {"callback": "v", "src": "_doc/a.mp4", "dst": "_doc/b.mp4", "operationType": -1}})"))
          // A misspelt key and a misspelt attribute would leave a setting at its default.
          .line(Json::parse(
              R"({"videoEditor": {"callback": "v", "src": "_doc/a.mp4", "dst": "_doc/b.mp4", "atrs": {}}})"))
          .line(Json::parse(
              R"({"videoEditor": {"callback": "v", "src": "_doc/a.mp4", "dst": "_doc/b.mp4", "attrs": {"MZVideoEditRateAttribute": 2}}})"))
          .play({.manualClock = false});
  EXPECT_NE(run.status, 0);
  auto errors = run.with("error");
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_NE(errors[0]["error"].get<std::string>().find("\"dst\""), std::string::npos);
  EXPECT_NE(errors[1]["error"].get<std::string>().find("\"src\""), std::string::npos);
  EXPECT_NE(errors[2]["error"].get<std::string>().find("\"operationType\""), std::string::npos);
  EXPECT_EQ(errors[3]["error"], R"("videoEditor" has no key "atrs"; the nearest is "attrs")");
  EXPECT_EQ(errors[4]["error"], R"("attrs" has no attribute "MZVideoEditRateAttribute"; the )"
                                R"(nearest is "MZVideoEditRateAttributeName")");
  EXPECT_TRUE(run.with("callback").empty());
}

TEST(VideoEditorHostAppTest, CancelOkWithoutEditsAndAnExportAnswerTheCaller) {
  fs::path root = omvi::testing::sandbox();
  omvi::testing::HostAppPage page(OMVI_HOSTAPP_PATH, root / "data");
  std::string reason;
  ASSERT_TRUE(page.start(reason)) << reason;
  fs::create_directories(page.doc());
  writeSmallClip(page.doc() + "/clip.mp4", 4);
  const PageScript settle = PageScript().waitIdle().with({{"timeout", 30}});
  auto open = [&settle](const char* cb, Json attrs, const char* dst = "_doc/edited.mp4") {
    Json request{{"callback", cb}, {"src", "_doc/clip.mp4"}, {"dst", dst}};
    if (!attrs.is_null()) request["attrs"] = attrs;
    return omvi::testing::line({{"videoEditor", request}}) + settle;
  };
  auto waitFor = [&settle](const char* cb) { return omvi::testing::waitFor(cb, 30) + settle; };
  // Seven tools: the first opening shows the toolbar's coach mark, tapped away first.
  const PageScript script =
      open("cancel", nullptr, "_doc/cancelled.mp4") + PageScript().tap("Swipe for more tools") +
      settle + PageScript().tap("Cancel") + waitFor("cancel") +
      open("plain", nullptr, "_doc/plain.mp4") + PageScript().tap("OK") + waitFor("plain") +
      // Twice the speed: an edit, exported.
      open("fast", Json{{"MZVideoEditRateAttributeName", 2.0}}) + PageScript().tap("OK") +
      waitFor("fast");
  ASSERT_TRUE(page.run("", writing(script), nullptr)) << page.errors();

  EXPECT_EQ(page.result("cancel"),
            Json::parse(R"({"status": 2, "message": {"code": -2, "message": "cancelled"}})"));
  EXPECT_FALSE(fs::exists(page.doc() + "/cancelled.mp4"));
  EXPECT_EQ(page.result("plain"), Json::parse(R"({"status": 1, "message": {"edit": null}})"));
  EXPECT_FALSE(fs::exists(page.doc() + "/plain.mp4")) << "nothing edited, nothing written";
  Json fast = page.result("fast");
  ASSERT_EQ(fast.value("status", 0), 1) << fast.dump();
  const Json& edit = fast["message"];
  EXPECT_EQ(edit["file"], "_doc/edited.mp4");
  EXPECT_NEAR(edit["duration"].get<double>(), 2.0, 0.15);
  EXPECT_EQ(edit["width"], 64);
  EXPECT_EQ(edit["height"], 48);
  EXPECT_EQ(edit["preview"].size(), 2u);
  EXPECT_EQ(edit["poster"].size(), 2u);
  EXPECT_TRUE(fs::is_regular_file(page.doc() + "/edited.mp4"));
  EXPECT_FALSE(fs::exists(page.doc() + "/edited.mp4.part"));
}

// The coach mark over a tool bar of seven tools shows the first time in a data folder and never
// again there; with six tools or fewer it never shows.
TEST(VideoEditorHostAppTest, TheToolBarsCoachMarkShowsOncePerDataFolderAndOnlyForSevenTools) {
  const fs::path root = omvi::testing::sandbox();
  for (const char* name : {"data", "six"}) {
    const fs::path doc = root / name / "apps" / "omviapp" / "doc";
    fs::create_directories(doc);
    writeSmallClip(doc / "clip.mp4", 2);
  }
  auto opening = [](Json request) {
    request["callback"] = "ve";
    request["src"] = "_doc/clip.mp4";
    request["dst"] = "_doc/edited.mp4";
    return omvi::testing::line({{"videoEditor", request}}) + PageScript().advance(1).waitIdle() +
           PageScript().find("Swipe for more tools");
  };
  const PageScript cancel =
      PageScript().tap("Cancel") + omvi::testing::waitFor("ve", 30) + PageScript().waitIdle();
  struct Run {
    const char* name;
    const char* data;
    PageScript script;
    std::size_t coachMarks;
  };
  const Run runs[] = {
      {"first opening", "data",
       opening(Json::object()) + PageScript().tap("Swipe for more tools") + cancel, 1},
      {"a later run in the same data folder", "data", opening(Json::object()) + cancel, 0},
      {"six tools in a fresh data folder", "six", opening({{"operationType", 63}}) + cancel, 0},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    auto run = r.script.play({.data = root / r.data});
    ASSERT_EQ(run.status, 0) << run.errors;
    auto found = run.with("found");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["found"].size(), r.coachMarks);
    EXPECT_EQ(run.answer("ve")["message"]["code"], -2);
  }
}

// A tap that a coach mark takes is warned with its line, unless aimed at the coach mark itself:
// without the warning the script fails much later, waiting for what the tap should have done.
TEST(VideoEditorHostAppTest, ATapTheCoachMarkTakesIsWarnedWithItsLine) {
  const fs::path root = omvi::testing::sandbox();
  struct Case {
    const char* name;
    Json tap;
    bool warned;
  };
  const Case cases[] = {
      {"a button under it", "Cancel", true},
      {"a point", Json::array({187, 400}), true},
      {"its text", "Swipe for more tools", false},
      {"its text as a target", {{"in", {{"text", "Swipe for more tools"}}}}, false},
  };
  const std::string warning =
      "line 4: warning: tap: the coach mark \"Swipe for more tools\" covers the screen and "
      "takes this tap";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = root / std::to_string(n++);
    const fs::path doc = data / "apps" / "omviapp" / "doc";
    fs::create_directories(doc);
    writeSmallClip(doc / "clip.mp4", 2);
    // All seven tools in a fresh data folder: the tool bar's coach mark is up for line 4's tap.
    const Json open = {{"callback", "ve"}, {"src", "_doc/clip.mp4"}, {"dst", "_doc/edited.mp4"}};
    const PageScript script =
        omvi::testing::line({{"videoEditor", open}}) +
        PageScript().advance(1).waitIdle().tap(c.tap).advance(0.5).tap("Cancel") +
        omvi::testing::waitFor("ve", 30);
    auto run = script.play({.data = data});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.answer("ve")["message"]["code"], -2) << "the later Cancel reached the editor";
    EXPECT_EQ(run.errors.find(warning) != std::string::npos, c.warned) << run.errors;
    EXPECT_EQ(run.errors.find("warning: tap:"), run.errors.rfind("warning: tap:"))
        << "the tap after the coach mark went is not warned\n"
        << run.errors;
  }
}

// The pinch coach mark takes the tap after the first text is placed (the editor's OK) in the
// first run of a data folder only; a profile that starts with every coach mark seen makes a
// script with the text tool answer the same on every run.
TEST(VideoEditorHostAppTest, WithCoachMarksSeenTheTextToolAnswersTheSameOnEveryRun) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  writeSmallClip(doc / "clip.mp4", 2);
  const Json open = {{"callback", "ve"},
                     {"src", "_doc/clip.mp4"},
                     {"dst", "_doc/edited.mp4"},
                     {"operationType", 4},
                     {"defaultOperationType", 4}};
  const PageScript settle = PageScript().advance(1).waitIdle();
  const PageScript script = omvi::testing::line({{"videoEditor", open}}) + settle +
                            PageScript()
                                .find("MZTextBar")
                                .tap({{"in", {{"class", "UITextView"}}}})
                                .line({{"type", "HELLO"}})
                                .tap("OK") +
                            settle + PageScript().find("Pinch to resize and rotate").tap("OK") +
                            omvi::testing::waitFor("ve", 60) + settle;
  std::vector<Json> answers;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("run " + std::to_string(round + 1));
    auto run = script.play({.data = data, .device = {{"coachMarks", "seen"}}});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto found = run.with("found");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]["found"].size(), 1u) << "the text bar";
    EXPECT_TRUE(found[1]["found"].empty()) << "no coach mark";
    answers.push_back(run.answer("ve"));
  }
  EXPECT_EQ(answers[0]["status"], 1) << answers[0].dump();
  EXPECT_EQ(answers[0]["message"]["file"], "_doc/edited.mp4");
  EXPECT_EQ(answers[1], answers[0]);
}

// Trimming as the reference tells it: by the longest-trim attribute without a tap, and by the
// trimmer's handles in an editor opened for trimming only, whose clip bar ends the editor, or
// opened from the tool bar, where the clip bar's cancel puts the range back.
TEST(VideoEditorHostAppTest, TrimsByTheMaximumAttributeOrByTheTrimmersHandles) {
  const fs::path data = omvi::testing::sandbox() / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  writeSmallClip(doc / "clip.mp4", 4);
  const PageScript settle = PageScript().advance(1).waitIdle();
  auto open = [&settle](const char* cb, Json request) {
    request["callback"] = cb;
    request["src"] = "_doc/clip.mp4";
    // In a folder not made yet.
    request["dst"] = std::string("_doc/trims/") + cb + ".mp4";
    return omvi::testing::line({{"videoEditor", request}}) + settle;
  };
  const Json trimOnly = {{"operationType", 64}, {"defaultOperationType", 64}};
  auto dragHandle = [](int handle, double to) {
    return omvi::testing::line({{"drag",
                                 {{{"in", {{"class", "MZResizeImageControl"}, {"index", handle}}}},
                                  {{"in", {{"class", "MZVideoTrimmerView"}}}, {"at", {to, 0.5}}}}},
                                {"seconds", 0.5}});
  };
  auto waitFor = [&settle](const char* cb) { return omvi::testing::waitFor(cb, 60) + settle; };
  const PageScript script =
      // Draw only: no coach mark; the first two seconds kept with no tap on the video.
      open("longest",
           {{"operationType", 1}, {"attrs", {{"MZVideoEditClipMaxDurationAttributeName", 2}}}}) +
      PageScript().tap("OK") + waitFor("longest") +
      // The end handle to the middle: seconds 0 to 2.
      open("end", trimOnly) + dragHandle(1, 0.5) + PageScript().advance(0.5).find("00:02") +
      PageScript().tap("EditImageConfirmBtn") + waitFor("end") +
      // The start handle a quarter in, then the clip bar's cancel: the whole editor cancels.
      open("kept", trimOnly) + dragHandle(0, 0.25) + PageScript().advance(0.5) +
      PageScript().tap("EditImageCancelBtn") + waitFor("kept") +
      // Draw and clip: the clip tool's button opens the trimmer; its cancel keeps the whole video,
      // so OK finds nothing edited.
      open("whole", {{"operationType", 65}}) + PageScript().tap("EditVideoCropToolBtn") + settle +
      PageScript().find("MZVideoTrimmerView") + dragHandle(0, 0.5) + PageScript().advance(0.5) +
      PageScript().tap("EditImageCancelBtn") + settle + PageScript().tap("OK") + waitFor("whole");
  auto run = script.play({.data = data});
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const char* cb : {"longest", "end"}) {
    SCOPED_TRACE(cb);
    const Json answer = run.answer(cb);
    ASSERT_EQ(answer.value("status", 0), 1) << answer.dump();
    EXPECT_EQ(answer["message"]["file"], std::string("_doc/trims/") + cb + ".mp4");
    EXPECT_NEAR(answer["message"]["duration"].get<double>(), 2.0, 0.15);
    EXPECT_TRUE(fs::is_regular_file(doc / "trims" / (std::string(cb) + ".mp4")));
  }
  const auto found = run.with("found");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["found"].size(), 2u) << "the end and the length read 00:02";
  EXPECT_EQ(found[1]["found"].size(), 1u) << "the clip tool opened the trimmer";
  EXPECT_EQ(run.answer("kept")["message"]["code"], -2);
  EXPECT_FALSE(fs::exists(doc / "trims" / "kept.mp4"));
  EXPECT_EQ(run.answer("whole"), Json::parse(R"({"status": 1, "message": {"edit": null}})"));
}

// What a screenshot shows of a label: the columns (points) whose pixels stand out from the
// label's background, taken at its left edge.
struct Ink {
  double left = 0, right = 0;
  bool any = false;
};

Ink inkOf(const cg::ImageRef& shot, const Json& frame, double scale) {
  const int x0 = static_cast<int>(frame[0].get<double>() * scale);
  const int y0 = static_cast<int>(frame[1].get<double>() * scale);
  const int x1 = x0 + static_cast<int>(frame[2].get<double>() * scale);
  const int y1 = y0 + static_cast<int>(frame[3].get<double>() * scale);
  const cg::Pixel ground = shot->pixelAt(x0, (y0 + y1) / 2);
  Ink ink;
  for (int x = x0; x < x1 && x < shot->width(); ++x) {
    for (int y = y0; y < y1 && y < shot->height(); ++y) {
      const cg::Pixel p = shot->pixelAt(x, y);
      if (std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b) < 120)
        continue;
      if (!ink.any) ink.left = x / scale;
      ink.right = (x + 1) / scale;
      ink.any = true;
      break;
    }
  }
  return ink;
}

// The editor opened on its filters: the bar under the video names each filter with a word drawn
// whole inside its cell, never the text table's key.
TEST(VideoEditorHostAppTest, TheFilterBarShowsFilterNamesAsWords) {
  const fs::path root = omvi::testing::sandbox();
  const fs::path data = root / "data";
  const fs::path doc = data / "apps" / "omviapp" / "doc";
  fs::create_directories(doc);
  omvi::testing::edit::writeClip(doc / "clip.mp4",
                                 {.width = 320,
                                  .height = 180,
                                  .fps = 10,
                                  .seconds = 2,
                                  .sound = omvi::testing::edit::ClipOptions::Sound::None});
  constexpr double kScale = 2;
  const Json device = {{"screen", {{"width", 375}, {"height", 667}, {"scale", kScale}}},
                       {"systemVersion", "12.0"}};
  const fs::path first = root / "filters.png";
  const PageScript settle = PageScript().advance(1).waitIdle();
  // The cells wholly on the screen.
  const std::vector<std::string> names = {"Original", "Curve", "Chrome"};
  PageScript script = omvi::testing::line({{"videoEditor",
                                            {{"callback", "ve"},
                                             {"src", "_doc/clip.mp4"},
                                             {"dst", "_doc/edited.mp4"},
                                             {"defaultOperationType", 16}}}}) +
                      settle + PageScript().tap("Swipe for more tools") + settle;
  for (const auto& name : names) script.find(name);
  script.find("_MZME_filter_Original").screenshot(first);
  auto run = script.play({.data = data, .device = device});
  ASSERT_EQ(run.status, 0) << run.errors;
  auto found = run.with("found");
  ASSERT_EQ(found.size(), names.size() + 1) << run.errors;
  EXPECT_EQ(found.back()["found"], Json::array()) << "no key shows";
  auto source = cg::ImageSource::createWithFile(first);
  ASSERT_TRUE(source && source->count() == 1);
  auto shot = source->createImageAtIndex(0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_EQ(found[i]["found"].size(), 1u);
    const Json& frame = found[i]["found"][0];
    const Ink ink = inkOf(shot, frame, kScale);
    ASSERT_TRUE(ink.any) << frame.dump() << " holds no text";
    const double left = frame[0].get<double>(), width = frame[2].get<double>();
    // "Original" at 15 points is some 55 wide; its key would fill the 95 of the label.
    EXPECT_GT(ink.left, left + 10) << "ink from " << ink.left << " to " << ink.right;
    EXPECT_LT(ink.right, left + width - 10) << "ink from " << ink.left << " to " << ink.right;
  }
}

}  // namespace

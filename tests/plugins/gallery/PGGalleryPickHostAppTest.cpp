// The gallery's pick played through hostapp on iOS 13 and 15 profiles: what each permission
// answers, the alerts, and the album list the picker opens on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using omvi::testing::exec;
using omvi::testing::HostRun;

using omvi::testing::line;
using omvi::testing::PageScript;

HostRun play(const Json& device, const PageScript& script) {
  fs::path work = omvi::testing::sandbox() / "run";
  fs::remove_all(work);
  omvi::testing::photos::writeSeed(work / "seed");
  Json full = device;
  full["photoLibrary"]["seed"] = "seed";
  return script.play({.data = work / "data", .work = work, .device = full});
}

// How many views show `text`, from the find line at `index` among the run's finds.
std::size_t found(const HostRun& run, std::size_t index) {
  auto finds = run.with("found");
  if (index >= finds.size()) return 0;
  return finds[index]["found"].size();
}

TEST(PGGalleryPickHostAppTest, PermissionsAnswerAlertOrOpenThePicker) {
  struct Case {
    const char* name;
    const char* version;
    const char* photos;
    const char* answer;  // the simulated user's, when asked
    bool alert;
    std::optional<long> code;
    const char* alertTitle;  // nullptr: no alert
    const char* alertTap;
    bool picker;
  };
  const Case cases[] = {
      {"authorised 15", "15.0", "authorized", nullptr, false, {}, nullptr, nullptr, true},
      {"authorised 13", "13.0", "authorized", nullptr, true, {}, nullptr, nullptr, true},
      {"denied", "15.0", "denied", nullptr, false, 8, nullptr, nullptr, false},
      {"denied, alert 15", "15.0", "denied", nullptr, true, 8, "Can not access photos in album",
       "Cancel", false},
      {"denied, alert 13", "13.0", "denied", nullptr, true, 8, "Can not access photos in album",
       "Cancel", false},
      {"restricted", "15.0", "restricted", nullptr, true, 8, nullptr, nullptr, false},
      {"limited, alert 15",
       "15.0",
       "limited",
       nullptr,
       true,
       {},
       "Can not access all photos in album",
       "Keep Current Selection",
       true},
      {"limited 15", "15.0", "limited", nullptr, false, {}, nullptr, nullptr, true},
      {"limited 13", "13.0", "limited", nullptr, true, {}, nullptr, nullptr, true},
      {"asked, yes", "15.0", "notDetermined", "authorized", true, {}, nullptr, nullptr, true},
      {"asked, no", "15.0", "notDetermined", "denied", true, 8, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json device = {{"systemVersion", c.version},
                   {"permissions", {{"photos", c.photos}, {"assetsLibrary", "authorized"}}},
                   {"photoLibrary", {{"limited", {"a_portrait.jpg", "b_square.png"}}}}};
    if (c.answer) device["permissionAnswers"] = {{"photos", c.answer}};
    PageScript script = exec("Gallery", "pick", {"cb", {{"permissionAlert", c.alert}}}) +
                        line({{"advance", 2}}) +
                        line({{"find", c.alertTitle ? c.alertTitle : "no alert"}});
    if (c.alertTap) script += line({{"tap", c.alertTap}}) + line({{"advance", 2}});
    // The picker opens on the camera roll's grid; its close button cancels.
    script += line({{"find", "QNKVAssetCell"}});
    if (c.picker) {
      script += line({{"tap", " \u2715"}}) +
                line({{"wait", "callback"}, {"callback", "cb"}, {"timeout", 5}});
    }
    HostRun run = play(device, script);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<Json> answers;
    for (const auto& l : run.lines) {
      if (l.value("callback", "") == "cb") answers.push_back(l["result"]);
    }
    EXPECT_EQ(found(run, 0), c.alertTitle ? 1u : 0u);
    EXPECT_EQ(found(run, 1) > 0, c.picker);
    // The page hears the first answer only: the alert's Cancel adds nothing it hears.
    std::vector<long> codes;
    for (const auto& a : answers) codes.push_back(a["message"].value("code", 0L));
    std::vector<long> expected;
    if (c.code) expected.push_back(*c.code);
    if (c.picker) expected.push_back(-2);
    EXPECT_EQ(codes, expected);
  }
}

// A pick is pending from its call on, whatever its callback id: one answered nowhere (its id a
// number) that waits for the photo question keeps its pick, so a second is refused at once with 7
// and the question's answer goes to the first alone; once the first has come to its end, the next
// pick is taken.
TEST(PGGalleryPickHostAppTest, APickAnsweredNowhereKeepsItsPickWhileTheQuestionIsOut) {
  for (const std::string answer : {"authorized", "denied"}) {
    SCOPED_TRACE(answer);
    const bool granted = answer == "authorized";
    Json device = {{"systemVersion", "15.0"},
                   {"permissions", {{"photos", "notDetermined"}, {"assetsLibrary", "authorized"}}},
                   {"permissionAnswers", {{"photos", answer}}}};
    // The question takes half a second of the clock: the refusal comes before it is answered.
    PageScript script = exec("Gallery", "pick", {7, Json::object()}) +
                        exec("Gallery", "pick", {"second", Json::object()}) +
                        line({{"wait", "callback"}, {"callback", "second"}, {"timeout", 0.25}}) +
                        line({{"advance", 2}}) + line({{"find", "QNKVAssetCell"}});
    if (granted) script += line({{"tap", " \u2715"}}) + line({{"advance", 2}});
    script += exec("Gallery", "pick", {"third", Json::object()}) + line({{"advance", 2}});
    if (granted) script += line({{"tap", " \u2715"}});
    script += line({{"wait", "callback"}, {"callback", "third"}, {"timeout", 5}});
    HostRun run = play(device, script);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto seconds = run.answers("second");
    ASSERT_EQ(seconds.size(), 1u) << run.errors;
    EXPECT_EQ(seconds[0]["message"], (Json{{"code", 7}, {"message", "Operation pending"}}));
    // The first's picker came up over its answer, and its close ended it.
    EXPECT_EQ(found(run, 0) > 0, granted);
    const auto thirds = run.answers("third");
    ASSERT_EQ(thirds.size(), 1u) << run.errors;
    EXPECT_EQ(thirds[0]["message"].value("code", 0L), granted ? -2 : 8) << thirds[0].dump();
    EXPECT_EQ(run.errors.find("both halves"), std::string::npos) << run.errors;
  }
}

// ... and it ends where a pick with a callback id ends: at the Cancel of the limited-access alert,
// which answers nothing else, the next pick is taken.
TEST(PGGalleryPickHostAppTest, APickAnsweredNowhereEndsAtTheLimitedAlertsCancel) {
  Json device = {{"systemVersion", "15.0"},
                 {"permissions", {{"photos", "limited"}, {"assetsLibrary", "authorized"}}}};
  PageScript script = exec("Gallery", "pick", {7, {{"permissionAlert", true}}}) +
                      line({{"advance", 1}}) + line({{"tap", "Cancel"}}) + line({{"advance", 1}}) +
                      exec("Gallery", "pick", {"next", Json::object()}) + line({{"advance", 2}}) +
                      line({{"tap", " \u2715"}}) +
                      line({{"wait", "callback"}, {"callback", "next"}, {"timeout", 5}});
  HostRun run = play(device, script);
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto answers = run.answers("next");
  ASSERT_EQ(answers.size(), 1u) << run.errors;
  EXPECT_EQ(answers[0]["message"].value("code", 0L), -2) << answers[0].dump();
}

TEST(PGGalleryPickHostAppTest, TheAlbumPopUpShowsCoversNamesCountsAndTheCurrentAlbum) {
  Json device = {{"systemVersion", "15.0"},
                 {"permissions", {{"photos", "authorized"}, {"assetsLibrary", "authorized"}}}};
  fs::path shot = omvi::testing::sandbox() / "albums.png";
  HostRun run =
      play(device, exec("Gallery", "pick", {"cb", {{"filter", "none"}}}) + line({{"advance", 2}}) +
                       line({{"tap", {{"in", {{"class", "DZKVPhotoTitleView"}}}}}}) +
                       line({{"advance", 1}}) + line({{"dump", true}}) +
                       line({{"screenshot", shot.string()}}));
  ASSERT_EQ(run.status, 0) << run.errors;
  auto dumps = run.with("viewTree");
  ASSERT_EQ(dumps.size(), 1u);
  std::vector<std::string> titles;
  for (const auto& entry : dumps[0]["viewTree"]) {
    std::string text = entry;
    if (text.find("QNKVAlbumCell") != std::string::npos) titles.push_back("");
    auto at = text.find("text=\"");
    if (at != std::string::npos && !titles.empty() && titles.back().empty() &&
        text.find("UILabel") != std::string::npos) {
      titles.back() = text.substr(at + 6, text.size() - at - 7);
    }
  }
  // Rows dump from the bottom up; the list reads camera roll first.
  std::reverse(titles.begin(), titles.end());
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Recents  (7)", "Videos  (2)", "Slo-mo  (1)", "Animated  (1)",
                                      "Recently Added  (7)", "Trip  (1)"}));

  auto source = cg::ImageSource::createWithFile(shot);
  ASSERT_TRUE(source);
  auto image = source->createImageAtIndex(0);
  ASSERT_TRUE(image);
  const double scale = 3;
  const double top = 88;  // status bar and navigation bar
  auto at = [&](double x, double y) {
    return image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
  };
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    double y = top + row * 50;
    cg::Pixel background = at(300, y + 8);
    EXPECT_NEAR(background.r, 41, 3);
    EXPECT_NEAR(background.g, 41, 3);
    // A cover of the album's newest item, not the row's colour.
    cg::Pixel cover = at(25, y + 25);
    EXPECT_GT(std::abs(cover.r - 41) + std::abs(cover.g - 41) + std::abs(cover.b - 41), 60);
    // Only the album shown carries the check mark at the right.
    int marked = 0;
    for (double x = 335; x < 370; x += 1.0 / scale) {
      for (double dy = 15; dy < 35; dy += 1.0 / scale) {
        cg::Pixel p = at(x, y + dy);
        if (std::abs(p.r - 41) + std::abs(p.g - 41) + std::abs(p.b - 41) > 60) ++marked;
      }
    }
    if (row == 0) {
      EXPECT_GT(marked, 5);
    } else {
      EXPECT_EQ(marked, 0);
    }
  }
}

// The page script of one pick.
PageScript pickLine(const Json& args) { return exec("Gallery", "pick", args); }

// A pick whose arguments have the wrong shape still goes on (the gallery has no error for it), and
// standard error says what was wrong, with the line; a well-formed pick says nothing.
TEST(PGGalleryPickHostAppTest, WrongShapesWarnNamingTheLineAndTheArgument) {
  struct Case {
    const char* name;
    Json args;
    const char* warning;  // nullptr: none
  };
  const Case cases[] = {
      {"nested crop", Json::array({"pick", {{"crop", {{"width", 600}, {"height", 400}}}}}),
       nullptr},
      {"flat options as the arguments", Json::array({{{"multiple", true}, {"maximum", 2}}}),
       "line 1: warning: Gallery.pick: argument 0 (callback id) is an object, not a string: the "
       "call is done, but its answer goes nowhere; the arguments are positional, in an array: "
       "\"args\": [ARG0, ARG1, ...]"},
      {"crop keys at the top", Json::array({"pick", {{"width", 600}, {"height", 400}}}),
       "line 1: warning: Gallery.pick: argument 1 (options) has \"width\" at its top level, "
       "where it means nothing: it belongs in \"crop\": {\"crop\": {\"width\": ...}}"},
      {"options as an array", Json::array({"pick", Json::array({Json{{"multiple", true}}})}),
       "line 1: warning: Gallery.pick: argument 1 (options) is an array, not an object"},
  };
  // Denied access answers at once: the warning comes before any question.
  const Json device = {{"permissions", {{"photos", "denied"}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostRun run = play(device, pickLine(c.args));
    omvi::testing::expectWarning(run, c.warning);
    // The well-formed pick is answered as its permission says.
    if (!c.warning) {
      EXPECT_EQ(run.answer("pick")["message"]["code"], 8) << run.errors;
    }
  }
}

}  // namespace

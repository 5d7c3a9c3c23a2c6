// editor-lab page scripts for the sticker bar and the filter bar.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "app/EditingResources.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/GlyphBoxes.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

using omvi::testing::PageScript;

namespace fs = std::filesystem;
namespace photos = omvi::testing::photos;
using omvi::testing::LoopbackServer;

std::vector<std::uint8_t> redPng(int side) {
  return *ui::ImagePNGRepresentation(
      *ui::Image::imageWithCGImage(graphics_test::solidImage(side, side, 0xFFFF0000u)));
}

class StickerLabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = omvi::testing::sandbox() / "data";
    doc_ = data_ / "apps" / "omviapp" / "doc";
    fs::create_directories(doc_);
    server_.server().Get(R"(/(\w+)\.png)",
                         [this](const httplib::Request& req, httplib::Response& res) {
                           {
                             std::lock_guard lock(mutex_);
                             ++hits_[req.matches[1]];
                           }
                           if (req.matches[1] == "missing") {
                             res.status = 404;
                             res.set_content("<html>not found</html>", "text/html");
                             return;
                           }
                           auto png = redPng(40);
                           res.set_content(std::string(png.begin(), png.end()), "image/png");
                         });
    server_.start();
    profile_ = omvi::testing::sandbox() / "profile.json";
    std::ofstream(profile_) << Json{{"screen", {{"width", 375}, {"height", 812}, {"scale", 1}}},
                                    {"permissions", {{"photos", "authorized"}}}}
                                   .dump();
  }

  // Handlers use the counters declared after the server: stop it first.
  void TearDown() override { server_.stop(); }

  int hits(const std::string& name) {
    std::lock_guard lock(mutex_);
    return hits_[name];
  }

  omvi::testing::HostRun run(const PageScript& script) {
    return script.play({.hostapp = OMVI_EDITOR_LAB_PATH,
                        .data = data_,
                        .arguments = "--device '" + profile_.string() + "'"});
  }

  static PageScript line(const Json& json) { return omvi::testing::line(json); }
  static PageScript call(const std::string& action, const std::string& cb, const Json& options) {
    return omvi::testing::exec("ToolkitLab", action, {cb, options}).wait(cb, 60);
  }

  fs::path data_, doc_, profile_;
  LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
};

std::vector<Json> answersOf(const omvi::testing::HostRun& run, const std::string& cb) {
  std::vector<Json> out;
  for (const auto& l : run.lines) {
    if (l.value("callback", "") == cb) out.push_back(l["result"]["message"]);
  }
  return out;
}

TEST_F(StickerLabTest, WebFolderAndAlbumStickersLoadPickAndStayCached) {
  photos::write(doc_ / "stickers" / "b10.png", photos::png(12, 12));
  photos::write(doc_ / "stickers" / "b2.png", photos::png(12, 12));
  const Json groups = Json::array(
      {{{"title", "Web"}, {"contents", {server_.url("/hello.png"), server_.url("/missing.png")}}},
       {{"title", "Folder"}, {"contents", {"_doc/stickers"}}},
       {{"title", ""}, {"contents", {"_doc/stickers"}}},
       {{"title", "Album"}, {"contents", {"MZStickerContentAllAlbum"}}}});
  const fs::path shot = omvi::testing::sandbox() / "bar.png";
  // The bar fills the bottom 370 points; the first sticker's middle is 11 + 40 points into the
  // page, which starts under the title bar (a 16-point title plus 30) and its line.
  const PageScript script =
      call("showStickerBar", "bar", {{"groups", groups}}) + line({{"wait", "idle"}}) +
      // The first page explains the long press once; a tap takes the coach mark away.
      line({{"tap", {200, 200}}}) + line({{"advance", 1}}) + line({{"wait", "idle"}}) +
      line({{"screenshot", shot.string()}}) + call("stickerBarState", "state", Json::object()) +
      line({{"tap", {51, 442 + 49 + 51}}}) + line({{"wait", "idle"}});
  auto first = run(script);
  ASSERT_EQ(first.answer("state")["status"], 1) << first.errors;
  const Json state = first.answer("state")["message"];
  EXPECT_EQ(state["titles"], Json::array({"Web", "Folder", "Album"}));
  EXPECT_EQ(state["groups"][0][0]["state"], 2);
  EXPECT_EQ(state["groups"][0][0]["type"], 1);
  EXPECT_EQ(state["groups"][0][1]["state"], 3) << "an error page is no sticker";
  EXPECT_EQ(state["groups"][1][0]["content"].get<std::string>().substr(
                state["groups"][1][0]["content"].get<std::string>().size() - 6),
            "b2.png");
  EXPECT_EQ(state["groups"][1][1]["type"], 2);
  EXPECT_TRUE(state["groups"][2].is_array());

  // The downloaded sticker is on screen in its cell.
  auto image = cg::ImageSource::createWithFile(shot)->createImageAtIndex(0);
  ASSERT_TRUE(image);
  EXPECT_TRUE(graphics_test::near(image->pixelAt(51, 442 + 49 + 51), graphics_test::kRed, 8));

  // The pick answers its picture on the kept callback.
  auto answers = answersOf(first, "bar");
  ASSERT_GE(answers.size(), 2u);
  EXPECT_EQ(answers.back()["event"], "select");
  EXPECT_GT(answers.back()["width"].get<double>(), 0);
  EXPECT_EQ(hits("hello"), 1);
  EXPECT_EQ(hits("missing"), 2);

  // Another run on the same data: the sticker comes from the cache.
  auto second = run(call("showStickerBar", "bar", {{"groups", groups}}) + line({{"wait", "idle"}}) +
                    call("stickerBarState", "state", Json::object()));
  EXPECT_EQ(second.answer("state")["message"]["groups"][0][0]["state"], 2);
  EXPECT_EQ(hits("hello"), 1);
}

TEST_F(StickerLabTest, FilterBarTapAnswersTypeAndThumbnailAndShowsTheBorder) {
  auto png = redPng(60);
  std::ofstream(doc_ / "pic.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const fs::path shot = omvi::testing::sandbox() / "filters.png";
  // Cells are 100 wide after a 5-point inset; the bar's bottom 34 points are the safe area.
  const double top = 812 - 134;
  auto result = run(call("showFilterBar", "bar", {{"src", "_doc/pic.png"}, {"selected", 0}}) +
                    line({{"wait", "idle"}}) + line({{"tap", {255, top + 40}}}) +
                    line({{"wait", "idle"}}) + line({{"screenshot", shot.string()}}));
  auto answers = answersOf(result, "bar");
  ASSERT_EQ(answers.size(), 2u) << result.errors;
  EXPECT_EQ(answers[0]["count"], 13);
  EXPECT_EQ(answers[1], (Json{{"event", "select"}, {"type", 2}, {"hasImage", true}}));
  auto image = cg::ImageSource::createWithFile(shot)->createImageAtIndex(0);
  ASSERT_TRUE(image);
  // The chosen cell, scrolled to the middle (its left edge at 187.5 - 50), has a blue border;
  // the one before it a grey one.
  EXPECT_TRUE(graphics_test::near(image->pixelAt(139, static_cast<int>(top + 30)),
                                  graphics_test::kBlue, 8));
  EXPECT_TRUE(graphics_test::near(image->pixelAt(39, static_cast<int>(top + 30)),
                                  cg::Pixel{128, 128, 128, 255}, 8));
}

// Pixels of a screenshot region (x, y, w, h in points of the 1x screen) that pass a test.
template <typename Test>
int countPixels(const cg::Image& image, const Json& rect, Test test) {
  int count = 0;
  for (int y = static_cast<int>(rect[1].get<double>());
       y < rect[1].get<double>() + rect[3].get<double>(); ++y) {
    for (int x = static_cast<int>(rect[0].get<double>());
         x < rect[0].get<double>() + rect[2].get<double>(); ++x) {
      if (test(image.pixelAt(x, y))) ++count;
    }
  }
  return count;
}

// A 404 leaves the bar's failure image in its cell; a swipe to the next page hands the green
// selected title colour from the first title to the second.
TEST_F(StickerLabTest, AFailedStickerShowsTheFailureImageAndASwipeMovesTheTitleColour) {
  const Json groups = Json::array(
      {{{"title", "Web"}, {"contents", {server_.url("/hello.png"), server_.url("/missing.png")}}},
       {{"title", "More"}, {"contents", {server_.url("/other.png")}}}});
  const fs::path before = omvi::testing::sandbox() / "before.png";
  const fs::path after = omvi::testing::sandbox() / "after.png";
  const PageScript script =
      call("showStickerBar", "bar", {{"groups", groups}}) + line({{"wait", "idle"}}) +
      line({{"tap", {200, 200}}}) + line({{"advance", 1}}) + line({{"wait", "idle"}}) +
      line({{"screenshot", before.string()}}) + line({{"find", "Web"}}) + line({{"find", "More"}}) +
      // A swipe from right to left across the first page.
      line({{"drag", {{330, 650}, {250, 650}, {150, 650}, {60, 650}}}}) + line({{"advance", 2}}) +
      line({{"wait", "idle"}}) + line({{"screenshot", after.string()}}) +
      call("stickerBarState", "state", Json::object());
  auto result = run(script);
  ASSERT_EQ(result.answer("state")["status"], 1) << result.errors;
  EXPECT_EQ(result.answer("state")["message"]["groups"][0][1]["state"], 3);
  const auto found = result.with("found");
  ASSERT_EQ(found.size(), 2u);
  ASSERT_EQ(found[0]["found"].size(), 1u) << found[0].dump();
  ASSERT_EQ(found[1]["found"].size(), 1u) << found[1].dump();
  const Json web = found[0]["found"][0], more = found[1]["found"][0];

  // The failure image, as the app's editing bundle has it, fills the second cell (aspect fit:
  // its middle is the cell's middle, 11 + 80 + 11 + 40 points in).
  const fs::path app = omvi::testing::sandbox() / "Bundle.app";
  app::installEditingResources(app);
  auto failure = cg::ImageSource::createWithFile(app / "QNMediaEditingController.bundle" /
                                                 "StickerDisplayFail@2x.png")
                     ->createImageAtIndex(0);
  ASSERT_TRUE(failure);
  const cg::Pixel failureMiddle = failure->pixelAt(failure->width() / 2, failure->height() / 2);
  auto shot = cg::ImageSource::createWithFile(before)->createImageAtIndex(0);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(graphics_test::near(shot->pixelAt(142, 442 + 49 + 51), failureMiddle, 12))
      << "failure image in the 404 cell";
  EXPECT_TRUE(graphics_test::near(shot->pixelAt(51, 442 + 49 + 51), graphics_test::kRed, 8));

  // Green title text: green well above red and blue.
  auto green = [](const cg::Pixel& p) { return p.g > 150 && p.r < 140 && p.b < 140; };
  auto moved = cg::ImageSource::createWithFile(after)->createImageAtIndex(0);
  ASSERT_TRUE(moved);
  EXPECT_GT(countPixels(*shot, web, green), 0) << "the first title selected";
  EXPECT_EQ(countPixels(*shot, more, green), 0);
  EXPECT_EQ(countPixels(*moved, web, green), 0) << "the first title back to white";
  EXPECT_GT(countPixels(*moved, more, green), 0) << "the second title selected";
}

// The editors' sticker groups are titled in Chinese: the titles show as letters, none of them as
// the box the same bar shows for it where no font has Chinese.
TEST_F(StickerLabTest, ChineseTitlesShowWithoutMissingGlyphBoxes) {
  const Json groups =
      Json::array({{{"title", "默认"}, {"contents", {"_doc/stickers"}}},
                   {{"title", "相册"}, {"contents", {"MZStickerContentAllAlbum"}}}});
  photos::write(doc_ / "stickers" / "a.png", photos::png(12, 12));
  const Json device = {{"screen", {{"width", 375}, {"height", 812}, {"scale", 2}}},
                       {"permissions", {{"photos", "authorized"}}}};
  struct Screen {
    cg::ImageRef shot;
    std::vector<omvi::testing::PixelRegion> titles;
  };
  auto show = [&](const std::string& name, const std::string& shellPrefix) {
    const fs::path shot = omvi::testing::sandbox() / (name + ".png");
    const PageScript script =
        call("showStickerBar", "bar", {{"groups", groups}}) + line({{"wait", "idle"}}) +
        line({{"tap", {200, 200}}}) + line({{"advance", 1}}) + line({{"wait", "idle"}}) +
        line({{"screenshot", shot.string()}}) + line({{"find", "默认"}}) + line({{"find", "相册"}});
    auto result = script.play({.hostapp = OMVI_EDITOR_LAB_PATH,
                               .data = data_,
                               .device = device,
                               .shellPrefix = shellPrefix});
    Screen screen;
    screen.shot = cg::ImageSource::createWithFile(shot)->createImageAtIndex(0);
    for (const Json& found : result.with("found")) {
      if (found["found"].size() != 1) continue;
      const Json& r = found["found"][0];
      screen.titles.push_back({static_cast<int>(r[0].get<double>() * 2),
                               static_cast<int>(r[1].get<double>() * 2),
                               static_cast<int>(std::ceil(r[2].get<double>() * 2)),
                               static_cast<int>(std::ceil(r[3].get<double>() * 2))});
    }
    EXPECT_EQ(screen.titles.size(), 2u) << name << ": " << result.errors;
    return screen;
  };
  const Screen shown = show("shown", "");
  const fs::path fonts =
      omvi::testing::writeFontConfigWithoutChinese(omvi::testing::sandbox() / "fonts");
  const Screen boxes = show("boxes", "export FONTCONFIG_FILE='" + fonts.string() + "'; ");
  ASSERT_TRUE(shown.shot && boxes.shot);
  ASSERT_EQ(shown.titles.size(), 2u);
  ASSERT_EQ(boxes.titles.size(), 2u);
  for (std::size_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(t == 0 ? "默认" : "相册");
    const auto marks = omvi::testing::marksIn(*boxes.shot, boxes.titles[t]);
    ASSERT_EQ(marks.size(), 2u) << "a box for each character without the font";
    for (const auto& box : marks) {
      EXPECT_FALSE(omvi::testing::showsMark(*shown.shot, shown.titles[t], *box));
    }
  }
}

// The download manager's plain GET: the body of a good answer, an error for a closed port, the
// asked URL in every answer, and nothing kept: asking again reaches the server again. An error
// status is an answer like any other: its body, no error.
TEST_F(StickerLabTest, PlainRequestsAnswerTheirBodyOrErrorAndAreNotCached) {
  LoopbackServer closed;
  closed.start();
  const std::string refused = closed.url("/gone.png");
  closed.stop();
  const std::string hello = server_.url("/hello.png");
  const PageScript script =
      call("requestURL", "a", {{"url", hello}}) + call("requestURL", "b", {{"url", hello}}) +
      call("requestURL", "c", {{"url", refused}}) + call("requestURL", "d", {{"url", 5}}) +
      call("requestURL", "e", {{"url", server_.url("/missing.png")}});
  auto result = run(script);
  const auto png = redPng(40);
  for (const char* cb : {"a", "b"}) {
    SCOPED_TRACE(cb);
    ASSERT_EQ(result.answer(cb)["status"], 1) << result.errors;
    EXPECT_EQ(result.answer(cb)["message"],
              (Json{{"bytes", png.size()}, {"error", nullptr}, {"url", hello}}));
  }
  EXPECT_EQ(hits("hello"), 2);
  const Json failed = result.answer("c")["message"];
  EXPECT_TRUE(failed["bytes"].is_null()) << failed.dump();
  EXPECT_TRUE(failed["error"].is_object()) << failed.dump();
  EXPECT_EQ(failed["url"], refused);
  EXPECT_NE(result.answer("d")["status"], 1);
  ASSERT_EQ(result.answer("e")["status"], 1) << result.errors;
  EXPECT_EQ(result.answer("e")["message"],
            (Json{{"bytes", std::string("<html>not found</html>").size()},
                  {"error", nullptr},
                  {"url", server_.url("/missing.png")}}));
}

}  // namespace

// toolkit-lab page scripts for the sticker bar and the filter bar.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/platform/photos/LibraryFixture.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestSandbox.h"

namespace {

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
    server_.server().Get(R"(/(\w+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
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

  int hits(const std::string& name) {
    std::lock_guard lock(mutex_);
    return hits_[name];
  }

  omvi::testing::HostRun run(const std::string& script) {
    return omvi::testing::runHostApp(
        OMVI_TOOLKIT_LAB_PATH, script, data_, omvi::testing::sandbox(),
        {.waitForIdle = true, .extraArguments = "--manual-clock --device " + profile_.string()});
  }

  static std::string line(const Json& json) { return json.dump() + "\n"; }
  static std::string call(const std::string& action, const std::string& cb, const Json& options) {
    return line({{"exec", "ToolkitLab"}, {"action", action}, {"args", {cb, options}}}) +
           line({{"wait", "callback"}, {"callback", cb}, {"timeout", 60}});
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
      {{{"title", "Web"},
        {"contents", {server_.url("/hello.png"), server_.url("/missing.png")}}},
       {{"title", "Folder"}, {"contents", {"_doc/stickers"}}},
       {{"title", ""}, {"contents", {"_doc/stickers"}}},
       {{"title", "Album"}, {"contents", {"MZStickerContentAllAlbum"}}}});
  const fs::path shot = omvi::testing::sandbox() / "bar.png";
  // The bar fills the bottom 370 points; the first sticker's middle is 11 + 40 points into the
  // page, which starts under the title bar (a 16-point title plus 30) and its line.
  const std::string script =
      call("showStickerBar", "bar", {{"groups", groups}}) + line({{"wait", "idle"}}) +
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
  EXPECT_TRUE(graphics_test::near(image->pixelAt(139, static_cast<int>(top + 30)), graphics_test::kBlue, 8));
  EXPECT_TRUE(graphics_test::near(image->pixelAt(39, static_cast<int>(top + 30)), cg::Pixel{128, 128, 128, 255}, 8));
}

}  // namespace

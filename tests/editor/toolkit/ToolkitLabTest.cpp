// toolkit-lab page scripts: the toolkit's components on screen, their outputs decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/EditingResources.h"
#include "editor/toolkit/VexlorEditing.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/UIImage.h"
#include "tests/platform/graphics/TestImages.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using graphics_test::kBlue;
using graphics_test::kGreen;
using graphics_test::kRed;
using graphics_test::kWhite;

class ToolkitLabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = omvi::testing::sandbox() / "data";
    doc_ = data_ / "apps" / "omviapp" / "doc";
    fs::create_directories(doc_);
  }

  void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(doc_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void writePng(const std::string& name, const cg::ImageRef& image) {
    writeFile(name, *ui::ImagePNGRepresentation(*ui::Image::imageWithCGImage(image)));
  }
  std::shared_ptr<cg::ImageSource> read(const fs::path& path) { return cg::ImageSource::createWithFile(path); }

  // Each call waits for its answer; the script ends idle.
  omvi::testing::HostRun play(const std::vector<std::pair<std::string, Json>>& calls,
                              const std::vector<std::string>& more = {}) {
    std::string script;
    int n = 0;
    for (const auto& [action, options] : calls) {
      std::string cb = "cb" + std::to_string(++n);
      script += Json{{"exec", "ToolkitLab"}, {"action", action}, {"args", {cb, options}}}.dump() + "\n";
      script += Json{{"wait", "callback"}, {"callback", cb}, {"timeout", 60}}.dump() + "\n";
      if (n <= static_cast<int>(more.size())) script += more[n - 1];
    }
    return omvi::testing::runHostApp(OMVI_TOOLKIT_LAB_PATH, script, data_, omvi::testing::sandbox(),
                                     {.waitForIdle = true, .extraArguments = "--manual-clock"});
  }

  fs::path data_, doc_;
};

Json statusOf(const omvi::testing::HostRun& run, const std::string& cb) { return run.answer(cb)["status"]; }

TEST_F(ToolkitLabTest, FilterOutputsAndBadInput) {
  writePng("in.png", graphics_test::quadrantImage(40, 20));
  writeFile("junk.png", {1, 2, 3});
  auto run = play({{"filterImage", {{"src", "_doc/in.png"}, {"type", 11}, {"dst", "_doc/out/inverted.png"}}},
                   {"filterImage", {{"src", "_doc/in.png"}, {"type", 5}, {"dst", "_doc/mono.png"}}},
                   {"filterImage", {{"src", "_doc/junk.png"}, {"type", 1}, {"dst", "_doc/a.png"}}},
                   {"filterImage", {{"src", "_doc/in.png"}, {"type", 40}, {"dst", "_doc/b.png"}}},
                   {"filterImage", {{"dst", "_doc/c.png"}}}});
  EXPECT_EQ(statusOf(run, "cb1"), 1) << run.errors;
  EXPECT_EQ(run.answer("cb1")["message"]["name"], "Invert");
  auto inverted = read(doc_ / "out" / "inverted.png")->createImageAtIndex(0);
  EXPECT_EQ(inverted->pixelAt(0, 0), (cg::Pixel{0, 255, 255, 255}));
  EXPECT_EQ(inverted->pixelAt(39, 19), (cg::Pixel{0, 0, 0, 255}));
  auto mono = read(doc_ / "mono.png")->createImageAtIndex(0);
  cg::Pixel grey = mono->pixelAt(0, 0);
  EXPECT_EQ(grey.r, grey.g);
  EXPECT_EQ(grey.g, grey.b);
  for (const char* cb : {"cb3", "cb4", "cb5"}) EXPECT_EQ(statusOf(run, cb), 2) << cb;
  for (const char* name : {"a.png", "b.png", "c.png"}) EXPECT_FALSE(fs::exists(doc_ / name)) << name;
}

TEST_F(ToolkitLabTest, RedrawTurnsUpright) {
  writePng("side.png", graphics_test::quadrantImage(40, 20));
  auto run = play({{"redraw", {{"src", "_doc/side.png"}, {"orientation", 3}, {"mode", 1}, {"width", 15},
                               {"height", 15}, {"dst", "_doc/small.png"}}}});
  ASSERT_EQ(statusOf(run, "cb1"), 1) << run.errors;
  EXPECT_EQ(run.answer("cb1")["message"]["width"], 8);
  EXPECT_EQ(run.answer("cb1")["message"]["height"], 15);
  auto small = read(doc_ / "small.png")->createImageAtIndex(0);
  EXPECT_EQ(small->width(), 8);
}

TEST_F(ToolkitLabTest, EveryContextTypeOnScreen) {
  writePng("in.png", graphics_test::quadrantImage(40, 20));
  for (int type = 1; type <= 5; ++type) {
    SCOPED_TRACE(type);
    fs::path shot = omvi::testing::sandbox() / ("shot" + std::to_string(type) + ".png");
    auto run = play({{"showImage", {{"src", "_doc/in.png"}, {"contextType", type}, {"frame", {0, 0, 200, 100}}}}},
                    {Json{{"wait", "idle"}}.dump() + "\n" + Json{{"screenshot", shot.string()}}.dump() + "\n"});
    ASSERT_EQ(statusOf(run, "cb1"), 1) << run.errors;
    EXPECT_EQ(run.answer("cb1")["message"]["contextType"], type);
    auto image = read(shot)->createImageAtIndex(0);
    ASSERT_TRUE(image);
    double s = image->width() / 375.0;  // the screen's scale
    if (image->width() % 375 != 0) s = std::round(s);
    auto at = [&](double x, double y) {
      return image->pixelAt(static_cast<int>(x * s), static_cast<int>(y * s));
    };
    EXPECT_TRUE(graphics_test::near(at(50, 25), kRed, 8));
    EXPECT_TRUE(graphics_test::near(at(150, 25), kGreen, 8));
    EXPECT_TRUE(graphics_test::near(at(50, 75), kBlue, 8));
    EXPECT_TRUE(graphics_test::near(at(150, 75), kWhite, 8));
  }
}

TEST_F(ToolkitLabTest, GifFramesAdvanceAndRenderOutUpright) {
  auto gif = cg::ImageDestination::create("com.compuserve.gif", 2);
  gif->addImage(graphics_test::solidImage(8, 8, 0xFFFF0000u), {.delayTime = 0.5});
  gif->addImage(graphics_test::solidImage(8, 8, 0xFF0000FFu), {.delayTime = 0.5});
  writeFile("anim.gif", *gif->finalize());
  // Stored sideways: shown with orientation right it is the quadrant picture.
  writePng("right.png", graphics_test::quadrantImage(40, 20)->applyingExifOrientation(8));

  fs::path before = omvi::testing::sandbox() / "before.png", after = omvi::testing::sandbox() / "after.png";
  auto run = play({{"showImage", {{"src", "_doc/anim.gif"}, {"contextType", 5}, {"frame", {0, 0, 80, 80}}}},
                   {"renderOut", {{"dst", "_doc/anim-out.gif"}}},
                   {"showImage", {{"src", "_doc/right.png"}, {"orientation", 3}, {"contextType", 5}}},
                   {"renderOut", {{"dst", "_doc/upright.png"}}}},
                  {Json{{"screenshot", before.string()}}.dump() + "\n" + Json{{"advance", 1.1}}.dump() + "\n" +
                       Json{{"screenshot", after.string()}}.dump() + "\n"});
  ASSERT_EQ(statusOf(run, "cb1"), 1) << run.errors;
  EXPECT_EQ(run.answer("cb1")["message"]["frames"], 2);
  // Frame 0 stays for its own duration, then again until frame 1's has gathered.
  auto first = read(before)->createImageAtIndex(0);
  auto second = read(after)->createImageAtIndex(0);
  EXPECT_TRUE(graphics_test::near(first->pixelAt(20, 20), kRed, 8));
  EXPECT_TRUE(graphics_test::near(second->pixelAt(20, 20), kBlue, 8));
  ASSERT_EQ(statusOf(run, "cb2"), 1);
  EXPECT_EQ(read(doc_ / "anim-out.gif")->count(), 2u);

  ASSERT_EQ(statusOf(run, "cb4"), 1) << run.errors;
  auto upright = read(doc_ / "upright.png")->createImageAtIndex(0);
  ASSERT_EQ(upright->width(), 40);
  EXPECT_EQ(upright->pixelAt(5, 5), kRed);
  EXPECT_EQ(upright->pixelAt(35, 5), kGreen);
  EXPECT_EQ(upright->pixelAt(5, 15), kBlue);
  EXPECT_EQ(upright->pixelAt(35, 15), kWhite);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

TEST(EditingResourcesTest, TheAppShipsTheEditingBundleAndTexts) {
  fs::path app = omvi::testing::sandbox() / "App.app";
  fs::create_directories(app / "QNMediaEditingController.bundle");
  // A resource already there stays as it is.
  std::ofstream(app / "QNMediaEditingController.bundle" / "EditImageTextBG.png") << "mine";
  app::installEditingResources(app);
  app::installEditingResources(app);  // harmless to repeat

  auto image = VexlorEditing::MZME_imageNamed("EditImageTextBG.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->scale(), 2);
  EXPECT_EQ(image->size(), (cg::Size{24, 24}));
  std::ifstream mine(app / "QNMediaEditingController.bundle" / "EditImageTextBG.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
  EXPECT_TRUE(VexlorEditing::MZME_brushImageNamed("EditImageStampBrushHeart.png"));
  EXPECT_TRUE(VexlorEditing::MZME_audioTrackImageNamed("EditImageSelectd.png"));
  ASSERT_TRUE(VexlorEditing::MZME_stickersPath());
  EXPECT_GE(std::distance(fs::directory_iterator(*VexlorEditing::MZME_stickersPath()), fs::directory_iterator()), 3);
  EXPECT_EQ(VexlorEditing::MZME_localizedStringForKey("_MZME_oKButtonTitle"), "OK");
  EXPECT_EQ(VexlorEditing::MZME_localizedStringForKey("_MZME_cancelButtonTitle", "ignored"), "Cancel");
  // Other texts come back as asked.
  EXPECT_EQ(VexlorEditing::MZME_localizedStringForKey("16x9"), "16x9");
}

}  // namespace

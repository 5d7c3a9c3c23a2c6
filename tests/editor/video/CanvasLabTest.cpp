// editor-lab page scripts for the video editing canvas: clip mode with the trimmer strip, the
// audio bar over the device's music library, and the export.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "testing/EditClip.h"
#include "testing/MediaProbe.h"
#include "tests/editor/video/VideoLabScript.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

int canvasLuma(const cg::Pixel& p) { return (p.r * 299 + p.g * 587 + p.b * 114) / 1000; }

class CanvasLabTest : public video_test::LabScript {
 protected:
  void SetUp() override {
    LabScript::SetUp();
    // A silent 10 s video; the songs carry a tone.
    edit::writeClip(doc_ / "clip.mp4", {.width = 160,
                                        .height = 90,
                                        .fps = 10,
                                        .seconds = 10,
                                        .sound = edit::ClipOptions::Sound::None});
    const fs::path music = omvi::testing::sandbox() / "music";
    fs::create_directories(music);
    for (const char* name : {"morning.m4a", "evening.m4a", "night.m4a"}) {
      edit::writeClip(music / name, {.seconds = 3, .video = false});
    }
    profile_ = {{"musicLibrary",
                 {{{"title", "Morning"}, {"file", (music / "morning.m4a").string()}},
                  {{"title", "Evening"}, {"file", (music / "evening.m4a").string()}},
                  {{"title", "Night"}, {"file", (music / "night.m4a").string()}},
                  {{"title", "Cloud only"}}}}};
  }

  omvi::testing::HostRun play(const omvi::testing::PageScript& script) {
    return LabScript::play(script, profile_);
  }

  Json profile_;
};

TEST_F(CanvasLabTest, TrimAddMusicFromTheLibraryAndExport) {
  const fs::path shot = omvi::testing::sandbox() / "clip.png";
  // On the 375 × 812 screen the strip is 275 points wide from x 50; its selection row is 56
  // high from y 656 (80 for the strip, 44 for the toolbar and 34 of safe area under it).
  const double left = 50, right = 325, row = 684;
  omvi::testing::PageScript script;
  call(script, "showVideoCanvas", {{"src", "_doc/clip.mp4"}});
  call(script, "canvasCall", {{"clip", true}});
  script.advance(0.5).waitIdle();
  call(script, "canvasState", Json::object());
  script.screenshot(shot).line({{"dump", true}});
  // The start to 2 s (55 points), the end to 6 s (165 points).
  script.line({{"drag", {{left, row}, {left + 55, row}}}, {"seconds", 0.3}});
  script.line({{"drag", {{right, row}, {right - 110, row}}}, {"seconds", 0.3}});
  call(script, "canvasState", Json::object());
  call(script, "canvasCall", {{"clip", false}});
  // The audio bar: add three songs and a cloud item, turn one off, delete one by a swipe.
  call(script, "canvasCall", {{"audioBar", true}});
  script.advance(0.5).tap({343, 790}).advance(0.5).find("Cloud only");
  script.tap("Morning").tap("Evening").tap("Night").tap("Cloud only").tap("Done").advance(0.5);
  script.tap("Evening").line({{"drag", {{330, 262}, {200, 262}}}, {"seconds", 0.3}});
  script.tap("Delete").tap("OK").advance(0.5);
  call(script, "canvasState", Json::object());
  call(script, "canvasExport", Json::object());
  auto run = play(script);
  ASSERT_EQ(run.status, 0) << run.errors;
  Json shown = message(run, "cb1");
  ASSERT_EQ(shown["ready"], true) << shown.dump();

  // Clip mode: the whole video selected, the frames along the strip.
  Json clip = message(run, "cb3");
  EXPECT_EQ(clip["clipping"], true);
  EXPECT_EQ(clip["labels"], Json::array({"00:00", "00:10", "00:10"}));
  EXPECT_EQ(clip["gridRange"], Json::array({0, 275}));
  EXPECT_GE(clip["frames"].get<int>(), 4);

  auto source = cg::ImageSource::createWithFile(shot);
  ASSERT_TRUE(source) << run.errors;
  auto picture = source->createImageAtIndex(0);
  const double scale = std::round(picture->width() / 375.0);
  auto at = [&](double x, double y) {
    return picture->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
  };
  // The video fitted above the strip: 335 wide from x 20, centred at y 344; black around it.
  EXPECT_NEAR(canvasLuma(at(187, 400)), 128, 12) << "the video's grey";
  EXPECT_LT(canvasLuma(at(187, 150)), 10) << "outside the video";
  // The strip's frames show the grey of the video below their index band.
  EXPECT_NEAR(canvasLuma(at(120, 700)), 128, 16);
  EXPECT_LT(canvasLuma(at(20, 700)), 10) << "left of the strip";
  const Json tree = run.with("viewTree").at(0)["viewTree"];
  std::string text;
  for (const auto& l : tree) text += l.get<std::string>() + "\n";
  EXPECT_NE(text.find("MZVideoTrimmerView"), std::string::npos) << text;
  EXPECT_NE(text.find("MZVideoTrimmerGridView"), std::string::npos);
  const std::size_t handle = text.find("MZResizeImageControl");
  ASSERT_NE(handle, std::string::npos) << text.substr(text.find("MZVideoTrimmerGridView"), 800);
  EXPECT_NE(text.find("MZResizeImageControl", handle + 1), std::string::npos) << "two end handles";
  EXPECT_NE(text.find("00:10"), std::string::npos);

  // The drags: 2 s to 6 s.
  Json trimmed = message(run, "cb4");
  EXPECT_EQ(trimmed["labels"], Json::array({"00:02", "00:06", "00:04"}));
  EXPECT_EQ(trimmed["gridRange"], Json::array({55, 110}));
  EXPECT_NEAR(trimmed["startTime"].get<double>(), 2, 1e-9);
  EXPECT_NEAR(trimmed["endTime"].get<double>(), 6, 1e-9);

  // The picker listed the cloud item; it was not added. Evening is off, Night was deleted.
  EXPECT_EQ(run.with("found").at(0)["found"].size(), 1u);
  Json after = message(run, "cb7");
  ASSERT_EQ(after["audio"].size(), 3u) << after.dump();
  EXPECT_EQ(after["audio"][0]["original"], true);
  EXPECT_EQ(after["audio"][0]["enable"], true);
  EXPECT_EQ(after["audio"][1]["title"], "Morning");
  EXPECT_EQ(after["audio"][1]["url"], "media-library://item?id=1");
  EXPECT_EQ(after["audio"][1]["enable"], true);
  EXPECT_EQ(after["audio"][2]["title"], "Evening");
  EXPECT_EQ(after["audio"][2]["enable"], false);
  const Json list =
      after["editData"]["MZVideoEditingViewData"]["MZVideoEditingViewData_audioUrlList"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["MZVideoEditingViewData_audioUrl"], "media-library://item?id=2");
  EXPECT_TRUE(after["editData"].contains("MZVideoEditingViewData_clipping"));

  // The export: the trim's 4 s with the morning song as its sound.
  Json exported = message(run, "cb8");
  ASSERT_TRUE(exported["error"].is_null()) << exported.dump();
  const fs::path file = exported["file"].get<std::string>();
  EXPECT_EQ(file.parent_path().filename(), "com.VexlorEditing.video");
  EXPECT_EQ(file.filename().string().rfind("clip_Edit", 0), 0u) << file;
  const auto p = omvi::testing::MediaProbe::of(file);
  EXPECT_NEAR(p.duration, 4, 0.15);
  EXPECT_EQ(p.count("audio"), 1);
  EXPECT_EQ(p.count("video"), 1);
  EXPECT_FALSE(exported["progress"].empty());
}

}  // namespace

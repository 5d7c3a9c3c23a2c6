// editor-lab page scripts for the video editor's stage and its result.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Json.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageSource.h"
#include "testing/EditClip.h"
#include "tests/editor/video/VideoLabScript.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

class StageLabTest : public video_test::LabScript {};

cg::ImageRef readPng(const fs::path& path) {
  auto source = cg::ImageSource::createWithFile(path);
  return source ? source->createImageAtIndex(0) : nullptr;
}

int stageLuma(const cg::Pixel& p) { return (p.r * 299 + p.g * 587 + p.b * 114) / 1000; }

// A screenshot read in screen points.
struct Shot {
  cg::ImageRef image;
  double scale = 1;
  explicit Shot(const fs::path& path) : image(readPng(path)) {
    if (image) scale = std::round(image->width() / 375.0);
  }
  cg::Pixel at(double x, double y) const {
    return image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
  }
};

TEST_F(StageLabTest, TheEditResultTakesItsPicturesFromTheExportedFileOrTheSource) {
  edit::writeClip(doc_ / "wide.mp4", {.width = 128,
                                      .height = 64,
                                      .fps = 10,
                                      .seconds = 1,
                                      .sound = edit::ClipOptions::Sound::None});
  edit::writeClip(doc_ / "square.mp4", {.width = 64,
                                        .height = 64,
                                        .fps = 10,
                                        .seconds = 2,
                                        .sound = edit::ClipOptions::Sound::None});
  omvi::testing::PageScript script;
  call(script, "videoEdit", {{"src", "_doc/wide.mp4"}});
  call(script, "videoEdit", {{"src", "_doc/wide.mp4"}, {"url", "_doc/square.mp4"}});
  call(script, "videoEdit", {{"src", "_doc/wide.mp4"}, {"url", "_doc/none.mp4"}});
  auto run = play(script);
  Json wide = message(run, "cb1");
  EXPECT_NEAR(wide["duration"].get<double>(), 1, 0.05);
  EXPECT_EQ(wide["poster"], Json::array({320, 160}));
  ASSERT_TRUE(wide["preview"].is_array());
  EXPECT_DOUBLE_EQ(wide["preview"][0].get<double>(), 2 * wide["preview"][1].get<double>());
  Json square = message(run, "cb2");
  EXPECT_NEAR(square["duration"].get<double>(), 2, 0.05);
  EXPECT_EQ(square["poster"], Json::array({160, 160}));
  // A missing exported file gives an empty result, not the source's pictures.
  Json missing = message(run, "cb3");
  EXPECT_EQ(missing["duration"], 0.0);
  EXPECT_TRUE(missing["poster"].is_null());
}

TEST_F(StageLabTest, InvertedClipWithAStrokeAndATextStickerLoopsInItsTrim) {
  edit::writeClip(doc_ / "clip.mp4", {.width = 160,
                                      .height = 90,
                                      .fps = 10,
                                      .seconds = 10,
                                      .sound = edit::ClipOptions::Sound::None});
  const fs::path shot = omvi::testing::sandbox() / "stage.png";
  // The stage: 160 × 90 fitted into 375 × 300 at y 300 is 375 × 211 around the screen's centre,
  // where new stickers come.
  omvi::testing::PageScript script;
  call(script, "showVideoStage", {{"src", "_doc/clip.mp4"}, {"frame", {0, 300, 375, 300}}});
  call(script, "stageEdit", {{"filterType", 11}, {"drawEnable", true}});
  script.line({{"drag", {{40, 500}, {120, 500}, {200, 500}}}, {"seconds", 0.3}});
  call(script, "stageEdit", {{"text", "Hi"}});
  // The first sticker's coach mark goes at a tap.
  script.advance(0.5).tap({187, 700}).advance(0.5).waitIdle().screenshot(shot);
  call(script, "stageOverlay", {{"dst", "_doc/overlay.png"}});
  call(script, "stageState", Json::object());
  call(script, "stageEdit", {{"start", 2}, {"end", 5}}).advance(5);
  call(script, "stageState", Json::object());
  auto run = play(script);
  Json shown = message(run, "cb1");
  ASSERT_EQ(shown["ready"], true) << shown.dump();
  EXPECT_NEAR(shown["totalDuration"].get<double>(), 10, 0.05);
  const Json frame = shown["frame"];
  const double x0 = frame[0].get<double>(), y0 = frame[1].get<double>();
  const double w = frame[2].get<double>(), h = frame[3].get<double>();
  EXPECT_EQ(w, 375);
  EXPECT_NEAR(h, 211, 1);

  Shot screen(shot);
  ASSERT_TRUE(screen.image) << run.errors;
  // The index band along the top: the high bits of an early frame are dark, so inverted they
  // are bright; the grey below stays grey.
  for (double fx : {15.5 / 16, 13.5 / 16}) {
    EXPECT_GT(stageLuma(screen.at(x0 + w * fx, y0 + h / 6)), 200) << fx;
  }
  EXPECT_NEAR(stageLuma(screen.at(x0 + w * 0.9, y0 + h * 0.5)), 127, 12);
  // The red stroke across the lower part, the white text in the middle, over the video.
  const cg::Pixel stroke = screen.at(120, 500);
  EXPECT_GT(stroke.r, 180);
  EXPECT_LT(stroke.g, 80);
  int white = 0;
  for (double y = 386; y < 426; y += 1) {
    for (double x = 150; x < 225; x += 1) white += stageLuma(screen.at(x, y)) > 235;
  }
  EXPECT_GT(white, 20) << "the text sticker shows";

  // The overlay holds the stroke and the text over clear pixels.
  Json overlay = message(run, "cb4");
  ASSERT_TRUE(overlay["overlay"].is_array()) << overlay.dump();
  auto picture = readPng(doc_ / "overlay.png");
  ASSERT_TRUE(picture);
  const double s = picture->width() / w;
  auto over = [&](double x, double y) {
    return picture->pixelAt(static_cast<int>(x * s), static_cast<int>(y * s));
  };
  EXPECT_EQ(over(5, 5).a, 0);
  EXPECT_EQ(over(w * 0.95, h / 6).a, 0);
  EXPECT_GT(over(120 - x0, 500 - y0).a, 200);
  EXPECT_GT(over(120 - x0, 500 - y0).r, 180);
  int opaqueWhite = 0;
  for (double y = 386 - y0; y < 426 - y0; y += 1) {
    for (double x = 150; x < 225; x += 1) {
      auto p = over(x, y);
      opaqueWhite += p.a > 200 && stageLuma(p) > 235;
    }
  }
  EXPECT_GT(opaqueWhite, 20);

  Json before = message(run, "cb5");
  EXPECT_EQ(before["playing"], true);
  EXPECT_TRUE(before["editData"].contains("MZVideoCLippingViewData_draw"));
  EXPECT_TRUE(before["editData"].contains("MZVideoCLippingViewData_sticker"));
  EXPECT_EQ(before["editData"]["MZVideoCLippingViewData_filter"],
            (Json{{"MZDataFilterVideoViewData", 11}}));
  // Trimmed to 2-5 s at about 1 s in, 5 s later the play position has come round to 2 again.
  Json after = message(run, "cb7");
  EXPECT_GE(after["time"].get<double>(), 2.0);
  EXPECT_LT(after["time"].get<double>(), 4.0);
  EXPECT_EQ(after["startTime"], 2);
  EXPECT_EQ(after["endTime"], 5);
  EXPECT_EQ(after["editData"]["MZVideoCLippingViewData"]["MZVideoCLippingViewData_startTime"], 2);
}

TEST_F(StageLabTest, QuarterTurnedClipsShowUprightAsTheExportWritesThem) {
  struct Case {
    const char* name;
    std::array<double, 4> transform;
    bool bandOnTheRight;  // the index band's side once upright
  } cases[] = {{"quarter.mp4", {0, 1, -1, 0}, true}, {"threequarter.mp4", {0, -1, 1, 0}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit::writeClip(doc_ / c.name, {.width = 160,
                                    .height = 96,
                                    .fps = 10,
                                    .seconds = 2,
                                    .transform = c.transform,
                                    .sound = edit::ClipOptions::Sound::None});
    const fs::path shot = omvi::testing::sandbox() / (std::string(c.name) + ".png");
    omvi::testing::PageScript script;
    call(script, "showVideoStage",
         {{"src", std::string("_doc/") + c.name}, {"frame", {0, 100, 375, 400}}});
    // Frames come with the screen's refreshes.
    script.advance(0.05).waitIdle().screenshot(shot);
    call(script, "exportVideo", {{"src", std::string("_doc/") + c.name}, {"dst", "_doc/out.mp4"}});
    auto run = play(script);
    Json shown = message(run, "cb1");
    ASSERT_EQ(shown["ready"], true);
    const Json frame = shown["frame"];
    const double x0 = frame[0].get<double>(), y0 = frame[1].get<double>();
    const double w = frame[2].get<double>(), h = frame[3].get<double>();
    EXPECT_LT(w, h) << "shown upright, taller than wide";
    Shot screen(shot);
    ASSERT_TRUE(screen.image);
    // The first frame's index band is dark; the rest of the picture grey.
    const double band = c.bandOnTheRight ? x0 + w * (1 - 1.0 / 6) : x0 + w / 6;
    const double other = c.bandOnTheRight ? x0 + w / 6 : x0 + w * (1 - 1.0 / 6);
    EXPECT_LT(stageLuma(screen.at(band, y0 + h / 2)), 60);
    EXPECT_NEAR(stageLuma(screen.at(other, y0 + h / 2)), 128, 12);
    // The export writes the same picture: its first frame has the band on that side.
    EXPECT_TRUE(message(run, "cb2")["error"].is_null());
    auto frames = edit::decodeFrames(doc_ / "out.mp4");
    ASSERT_FALSE(frames.empty());
    const auto& f = frames.front();
    const int bandX = c.bandOnTheRight ? f.width - 1 - f.width / 6 : f.width / 6;
    const int otherX = c.bandOnTheRight ? f.width / 6 : f.width - 1 - f.width / 6;
    EXPECT_LT(f.lumaAt(bandX, f.height / 2), 60);
    EXPECT_NEAR(f.lumaAt(otherX, f.height / 2), 128, 12);
  }
}

}  // namespace

// toolkit-lab page scripts for the video editor's stage and its result.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Json.h"
#include "testing/EditClip.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
namespace edit = omvi::testing::edit;

class StageLabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = omvi::testing::sandbox() / "data";
    doc_ = data_ / "apps" / "omviapp" / "doc";
    fs::create_directories(doc_);
  }

  // Each call waits for its callback; a string line is put in the script as it is.
  omvi::testing::HostRun play(const std::vector<Json>& steps) {
    std::string script;
    int n = 0;
    for (const auto& step : steps) {
      if (step.is_string()) {
        script += step.get<std::string>() + "\n";
        continue;
      }
      std::string cb = "cb" + std::to_string(++n);
      script += Json{{"exec", "ToolkitLab"}, {"action", step[0]}, {"args", {cb, step[1]}}}.dump() + "\n";
      script += Json{{"wait", "callback"}, {"callback", cb}, {"timeout", 600}}.dump() + "\n";
    }
    return omvi::testing::runHostApp(OMVI_TOOLKIT_LAB_PATH, script, data_, omvi::testing::sandbox(),
                                     {.waitForIdle = true, .extraArguments = "--manual-clock"});
  }

  Json message(const omvi::testing::HostRun& run, const std::string& cb) {
    Json answer = run.answer(cb);
    EXPECT_EQ(answer["status"], 1) << cb << " " << answer.dump() << run.errors;
    return answer["message"];
  }

  fs::path data_, doc_;
};

TEST_F(StageLabTest, TheEditResultTakesItsPicturesFromTheExportedFileOrTheSource) {
  edit::writeClip(doc_ / "wide.mp4", {.width = 128, .height = 64, .fps = 10, .seconds = 1,
                                      .sound = edit::ClipOptions::Sound::None});
  edit::writeClip(doc_ / "square.mp4", {.width = 64, .height = 64, .fps = 10, .seconds = 2,
                                        .sound = edit::ClipOptions::Sound::None});
  auto run = play({Json::array({"videoEdit", {{"src", "_doc/wide.mp4"}}}),
                   Json::array({"videoEdit", {{"src", "_doc/wide.mp4"}, {"url", "_doc/square.mp4"}}}),
                   Json::array({"videoEdit", {{"src", "_doc/wide.mp4"}, {"url", "_doc/none.mp4"}}})});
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

}  // namespace

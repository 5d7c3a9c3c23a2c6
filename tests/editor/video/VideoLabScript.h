#pragma once

// Page scripts for toolkit-lab's video components: the sandbox with its document folder, the
// calls numbered cb1, cb2, ... each waited for, and their answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/TestSandbox.h"

namespace video_test {

class LabScript : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = omvi::testing::sandbox() / "data";
    doc_ = data_ / "apps" / "omviapp" / "doc";
    std::filesystem::create_directories(doc_);
  }

  // Each call ([action, options]) waits for its callback; a string line is put in the script as
  // it is. `arguments` go to hostapp after "--manual-clock".
  omvi::testing::HostRun play(const std::vector<Json>& steps, const std::string& arguments = {}) {
    std::string script;
    int n = 0;
    for (const auto& step : steps) {
      if (step.is_string()) {
        script += step.get<std::string>() + "\n";
        continue;
      }
      std::string cb = "cb" + std::to_string(++n);
      script +=
          Json{{"exec", "ToolkitLab"}, {"action", step[0]}, {"args", {cb, step[1]}}}.dump() + "\n";
      script += Json{{"wait", "callback"}, {"callback", cb}, {"timeout", 600}}.dump() + "\n";
    }
    return omvi::testing::runHostApp(
        OMVI_TOOLKIT_LAB_PATH, script, data_, omvi::testing::sandbox(),
        {.waitForIdle = true, .extraArguments = "--manual-clock " + arguments});
  }

  Json message(const omvi::testing::HostRun& run, const std::string& cb) {
    Json answer = run.answer(cb);
    EXPECT_EQ(answer["status"], 1) << cb << " " << answer.dump() << run.errors;
    return answer["message"];
  }

  std::filesystem::path data_, doc_;
};

}  // namespace video_test

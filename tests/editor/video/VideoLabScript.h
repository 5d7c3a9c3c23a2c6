#pragma once

// Page scripts for editor-lab's video components: the sandbox with its document folder, the
// calls numbered cb1, cb2, ... each waited for, and their answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/Json.h"
#include "tests/support/HostAppRun.h"
#include "tests/support/PageScript.h"
#include "tests/support/TestSandbox.h"

namespace video_test {

class LabScript : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = omvi::testing::sandbox() / "data";
    doc_ = data_ / "apps" / "omviapp" / "doc";
    std::filesystem::create_directories(doc_);
  }

  // editor-lab's `action` with `options`, then a wait for its answer (an export may take long).
  static omvi::testing::PageScript& call(omvi::testing::PageScript& script,
                                         const std::string& action, const Json& options) {
    script.call("ToolkitLab", action, options, 600);
    return script;
  }

  // On the default device, or with the device profile given.
  omvi::testing::HostRun play(const omvi::testing::PageScript& script,
                              const Json& device = nullptr) {
    return script.play({.hostapp = OMVI_EDITOR_LAB_PATH, .data = data_, .device = device});
  }

  Json message(const omvi::testing::HostRun& run, const std::string& cb) {
    Json answer = run.answer(cb);
    EXPECT_EQ(answer["status"], 1) << cb << " " << answer.dump() << run.errors;
    return answer["message"];
  }

  std::filesystem::path data_, doc_;
};

}  // namespace video_test

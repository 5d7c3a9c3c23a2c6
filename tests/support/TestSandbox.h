#pragma once

#include <gtest/gtest.h>

#include <filesystem>

namespace omvi::testing {

// Gives every test its own empty home folder and resets every singleton around it.
class SandboxListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override;
  void OnTestEnd(const ::testing::TestInfo& info) override;
};

// The running test's sandbox (the app's home folder).
std::filesystem::path sandbox();

}  // namespace omvi::testing

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "plugins/file/PGFile.h"
#include "plugins/file/Registration.h"
#include "testing/PluginHarness.h"
#include "tests/support/TestSandbox.h"

namespace omvi::testing {

// The file plug-in of the launch page of a running app, its four roots created, and calls that
// answer with a fresh callback id each.
class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<PluginHarness>();
    plugins::file::registerClasses();
    file_ = harness_->plugin<PGFile>("File");
    ASSERT_NE(file_, nullptr);
    www_ = file_->privateWWW();
    doc_ = file_->privateDocuments();
    documents_ = file_->publicDocuments();
    downloads_ = file_->publicDownloads();
    for (const auto& root : {www_, doc_, documents_, downloads_}) {
      std::filesystem::create_directories(root);
    }
  }

  void TearDown() override {
    file_.reset();
    harness_.reset();
  }

  // An operation whose argument 0 is the callback id and argument 1 `params`.
  CallbackAnswer call(const std::string& action, const Json& params) {
    return callWith(action, Json::array({nextCallback(), params}));
  }

  // An operation with the arguments given; the callback id is put first.
  CallbackAnswer callWith(const std::string& action, Json args) {
    const std::string cb = args.at(0).get<std::string>();
    auto answer = harness_->call("File", action, args, cb);
    if (!answer) {
      ADD_FAILURE() << action << " gave no answer";
      return CallbackAnswer{};
    }
    return *answer;
  }

  std::string nextCallback() { return "cb" + std::to_string(++calls_); }

  static void expectError(const CallbackAnswer& answer, long code, const std::string& text) {
    EXPECT_EQ(answer.status(), 2) << answer.text;
    EXPECT_EQ(answer.message().value("code", 0L), code) << answer.text;
    EXPECT_EQ(answer.message().value("message", std::string()), text) << answer.text;
  }

  static void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  static std::string read(const std::filesystem::path& path) {
    auto data = ns::FileManager::readData(path);
    return data ? ns::stringFromData(*data) : std::string("<unreadable>");
  }

  std::unique_ptr<PluginHarness> harness_;
  std::shared_ptr<PGFile> file_;
  std::string www_;
  std::string doc_;
  std::string documents_;
  std::string downloads_;

 private:
  int calls_ = 0;
};

}  // namespace omvi::testing

/*
 * Checks how a Document subclass is opened from a URL string. The open helper starts
 * openWithCompletionHandler and pumps the main loop until the completion runs, noting whether it
 * succeeded and which thread called it. RecordingDocument keeps what loadFromContents was given
 * and can be told to refuse it.
 */
#include "platform/uikit/Document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Url.h"
#include "tests/support/FileTree.h"
#include "tests/support/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

// Keeps what it was handed; refuses when told to.
class RecordingDocument : public ui::Document {
 public:
  using ui::Document::Document;

  // Counts loads, keeps the contents and the type name, and reports failure when refuse is set.
  bool loadFromContents(const std::optional<ns::Data>& contents, const std::string& typeName,
                        std::optional<ns::Error>&) override {
    ++loads;
    received = contents;
    type = typeName;
    return !refuse;
  }

  int loads = 0;
  std::optional<ns::Data> received;
  std::string type;
  bool refuse = false;
};

struct Opened {
  bool success = false;
  bool onMainThread = true;
};

// done is atomic because the completion may run off the main thread while the main loop is being
// pumped here.
Opened open(const std::shared_ptr<ui::Document>& document) {
  std::atomic<bool> done = false;
  Opened opened;
  document->openWithCompletionHandler([&](bool success) {
    opened.success = success;
    opened.onMainThread = dispatch::isMainThread();
    done = true;
  });
  EXPECT_TRUE(dispatch::MainLoopDriver::pumpUntil([&] { return done.load(); }));
  return opened;
}

// Documents are built from URL strings, so paths go through a file URL first.
std::string urlOf(const fs::path& path) { return ns::Url::fileUrlWithPath(path).absoluteString(); }

TEST(DocumentTest, OpenHandsTheBytesOverOffTheMainThread) {
  const fs::path file = omvi::testing::sandbox() / "my notes.txt";
  omvi::testing::writeFile(file, "abc");
  auto document = std::make_shared<RecordingDocument>(urlOf(file));
  auto opened = open(document);
  EXPECT_TRUE(opened.success);
  // The completion is expected to run off the main thread.
  EXPECT_FALSE(opened.onMainThread);
  ASSERT_TRUE(document->received.has_value());
  EXPECT_EQ(std::string(document->received->begin(), document->received->end()), "abc");
  EXPECT_TRUE(document->isOpen());
}

TEST(DocumentTest, WhatCannotBeReadOrIsRefusedDoesNotOpen) {
  const fs::path folder = omvi::testing::sandbox() / "package";
  fs::create_directories(folder);
  omvi::testing::writeFile(omvi::testing::sandbox() / "refused.txt", "x");

  auto missing = std::make_shared<RecordingDocument>(urlOf(omvi::testing::sandbox() / "gone"));
  EXPECT_FALSE(open(missing).success);
  // A missing file fails before loadFromContents is ever called.
  EXPECT_EQ(missing->loads, 0);

  auto notAUrl = std::make_shared<RecordingDocument>("not a url");
  EXPECT_FALSE(open(notAUrl).success);

  // A folder is handed over as no bytes.
  auto package = std::make_shared<RecordingDocument>(urlOf(folder));
  EXPECT_TRUE(open(package).success);
  EXPECT_EQ(package->loads, 1);
  // A folder still opens, with one load given no contents.
  EXPECT_FALSE(package->received.has_value());

  auto refused =
      std::make_shared<RecordingDocument>(urlOf(omvi::testing::sandbox() / "refused.txt"));
  refused->refuse = true;
  EXPECT_FALSE(open(refused).success);
  // A refused load leaves the document closed.
  EXPECT_FALSE(refused->isOpen());
}

}  // namespace

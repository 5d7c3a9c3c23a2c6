#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/foundation/Json.h"
#include "runtime/core/PluginDispatcher.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

class PGPlugin;
namespace omvi::core {
class CoreApp;
}  // namespace omvi::core
class SLXCoreAppFrame;
class SLXCoreDelegate;

namespace omvi::testing {

// One answer a plug-in delivered to a page callback.
struct CallbackAnswer {
  std::string page;
  std::string callbackId;
  // As delivered, and parsed (null when it is not JSON).
  std::string text;
  Json result;
  // Arrived as JSON text written away from the main thread (PageCallback::answerText).
  bool writtenAway = false;

  int status() const { return result.value("status", 0); }
  Json message() const { return result.contains("message") ? result["message"] : Json(); }
  bool keepCallback() const { return result.value("keepCallback", false); }
};

// Runs the page runtime for plug-in tests: registers the UIKit and runtime classes, makes and
// starts the engine with its first app (on the manual clock every test runs on), waits for the
// launch page, and (unless told not to) puts the pages in a key window under a host controller
// that plug-ins present over. Calls reach plug-ins by feature and operation name as a page's
// would; answers and evaluated scripts are collected. Register the plug-in classes under test
// before calling them. Main thread; one per test.
//
//   omvi::testing::PluginHarness harness;
//   auto answer = harness.call("Zip", "compressImage", {"cb1", {{"src", "_doc/a.png"}}}, "cb1");
//   ASSERT_TRUE(answer);
//   EXPECT_EQ(answer->status(), 1);
class PluginHarness {
 public:
  using Duration = base::Clock::Duration;
  static constexpr Duration kDefaultAdvance = std::chrono::seconds(60);

  struct Options {
    bool withWindow = true;
    // The shell the engine asks about the status bar and full screen; none by default.
    std::weak_ptr<SLXCoreDelegate> delegate;
  };

  PluginHarness();
  explicit PluginHarness(Options options);
  ~PluginHarness();
  PluginHarness(const PluginHarness&) = delete;
  PluginHarness& operator=(const PluginHarness&) = delete;

  std::shared_ptr<omvi::core::CoreApp> app() const;
  // The launch page; calls go to it unless another page is named.
  std::shared_ptr<SLXCoreAppFrame> page() const;
  // A further page of the app, loaded with `url` when given.
  std::shared_ptr<SLXCoreAppFrame> openPage(const std::string& frameID,
                                            const std::string& url = {});
  std::shared_ptr<ui::Window> window() const { return window_; }
  std::shared_ptr<ui::ViewController> hostController() const { return host_; }

  // The page's instance of the feature's plug-in, made on first use.
  std::shared_ptr<PGPlugin> pluginForFeature(const std::string& feature,
                                             std::shared_ptr<SLXCoreAppFrame> frame = nullptr);
  template <class T>
  std::shared_ptr<T> plugin(const std::string& feature,
                            std::shared_ptr<SLXCoreAppFrame> frame = nullptr) {
    return std::dynamic_pointer_cast<T>(pluginForFeature(feature, std::move(frame)));
  }

  omvi::core::ExecResult exec(const std::string& feature, const std::string& action,
                              const Json& args, std::shared_ptr<SLXCoreAppFrame> frame = nullptr);
  omvi::core::ExecResult execSync(const std::string& feature, const std::string& action,
                                  const Json& args,
                                  std::shared_ptr<SLXCoreAppFrame> frame = nullptr);
  // A synchronous call's text parsed as JSON (the answers of resultWith... are JSON, except
  // "undefined"); nothing for nil, a failed call or text that does not parse.
  std::optional<Json> execSyncJson(const std::string& feature, const std::string& action,
                                   const Json& args,
                                   std::shared_ptr<SLXCoreAppFrame> frame = nullptr);

  // An asynchronous call, then the wait for the next answer to `callbackId`.
  std::optional<CallbackAnswer> call(const std::string& feature, const std::string& action,
                                     const Json& args, const std::string& callbackId,
                                     Duration maxAdvance = kDefaultAdvance,
                                     std::shared_ptr<SLXCoreAppFrame> frame = nullptr);
  // Pumps the main loop (moving the manual clock by at most `maxAdvance`) until `callbackId` has
  // had `count` answers in all; the last of them, or nothing when they did not come (at once
  // when a plug-in dropped the callback unanswered).
  std::optional<CallbackAnswer> waitForAnswer(const std::string& callbackId,
                                              Duration maxAdvance = kDefaultAdvance,
                                              std::size_t count = 1);
  // Every answer so far, of one callback id or of all.
  std::vector<CallbackAnswer> answers(const std::string& callbackId = {}) const;
  // Callback ids whose reply a plug-in dropped unanswered, in order, each with the operation
  // ("FEATURE.OPERATION"). Debug builds only.
  std::vector<std::pair<std::string, std::string>> droppedCallbacks() const;
  // Callback ids answered from both halves of a split reply, in order, each with the operation.
  // Debug builds only.
  std::vector<std::pair<std::string, std::string>> answeredTwice() const;
  // Scripts evaluated in a page (the launch page by default), in order.
  std::vector<std::string> evaluatedScripts(std::shared_ptr<SLXCoreAppFrame> frame = nullptr) const;

  bool pumpUntil(const std::function<bool()>& done, Duration maxAdvance = kDefaultAdvance);
  // Runs everything runnable now.
  void drain();

 private:
  class Collector;

  std::shared_ptr<SLXCoreAppFrame> target(std::shared_ptr<SLXCoreAppFrame> frame) const;

  std::shared_ptr<Collector> collector_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::ViewController> host_;
};

}  // namespace omvi::testing

/*
 * Starts a real engine for plugin tests and records what pages hear back. It registers the UI and
 * runtime classes and adds a Collector as page observer before the engine exists, then starts the
 * core and pumps the main loop until the main page has loaded. Tests call plugin actions through
 * exec, execSync or call, and read the recorded answers, drops and double answers from the
 * collector. Every wait goes through MainLoopDriver::pumpUntil, bounded by maxAdvance. The
 * destructor tears the engine down, detaches the observer and drains queued work.
 */
#include "testing/PluginHarness.h"

#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/dispatch/MainLoopDriver.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/uikit/Registration.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"
#include "runtime/core/CoreApp.h"
#include "runtime/core/CoreAppManager.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/PageObserver.h"
#include "runtime/core/Registration.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCore.h"
#include "runtime/core/SLXCoreAppFrame.h"

namespace omvi::testing {

// The harness reads these vectors directly; each grows in the order the engine reports events.
class PluginHarness::Collector : public omvi::core::PageObserver {
 public:
  void pageDidReceiveCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                              const Json& result) override {
    CallbackAnswer answer;
    answer.page = frame.frameID();
    answer.callbackId = callbackId;
    // A string result is kept only as text, with `result` left null; any other JSON is dumped to
    // `text` and also kept whole.
    answer.text = result.is_string() ? result.get<std::string>() : result.dump();
    answer.result = result.is_string() ? Json() : result;
    answers.push_back(std::move(answer));
  }

  void pageDidReceiveTextCallback(SLXCoreAppFrame& frame, const std::string& callbackId,
                                  std::string resultText) override {
    // Text that is not JSON becomes a discarded value instead of throwing. `back()` is the answer
    // just pushed by pageDidReceiveCallback, which always appends one.
    pageDidReceiveCallback(frame, callbackId, Json::parse(resultText, nullptr, false));
    answers.back().writtenAway = true;
  }

  void pageDidOpenCallback(SLXCoreAppFrame&, const std::string& callbackId) override {
    // A new call under the same id clears its drop mark, so a reused id does not end waitForAnswer
    // early.
    droppedSinceOpened.erase(callbackId);
  }
  void pageDidDropCallback(SLXCoreAppFrame&, const std::string& callbackId,
                           const std::string& call) override {
    dropped.emplace_back(callbackId, call);
    // `dropped` keeps the full history, while the set holds only ids whose latest call was
    // dropped.
    droppedSinceOpened.insert(callbackId);
  }

  void pageDidAnswerTwice(SLXCoreAppFrame&, const std::string& callbackId,
                          const std::string& call) override {
    twice.emplace_back(callbackId, call);
  }

  bool wasDropped(const std::string& callbackId) const {
    return droppedSinceOpened.count(callbackId) > 0;
  }

  std::vector<CallbackAnswer> answers;
  std::vector<std::pair<std::string, std::string>> dropped;
  std::vector<std::pair<std::string, std::string>> twice;
  // Dropped, and not opened again by a later call since.
  std::set<std::string> droppedSinceOpened;
};

PluginHarness::PluginHarness() : PluginHarness(Options{}) {}

// The observer is added before engine start so callbacks during startup are recorded. Starting
// fails with logic_error when another engine already exists.
PluginHarness::PluginHarness(Options options) : collector_(std::make_shared<Collector>()) {
  ui::registerClasses();
  runtime::registerClasses();
  SLXCore::addPageObserver(collector_);
  if (!SLXCore::initEngineWihtOptions(Json::object(), 0, options.delegate)) {
    throw std::logic_error("an engine exists already");
  }
  auto core = SLXCore::Instance();
  // Without a window the core gets no container view or presenting controller.
  if (options.withWindow) {
    window_ = std::make_shared<ui::Window>();
    host_ = std::make_shared<ui::ViewController>();
    window_->setRootViewController(host_);
    window_->makeKeyAndVisible();
    core->setContainerView(host_->view());
    core->setPersentViewController(host_);
  }
  core->start();
  // Blocks until the active app has a main frame whose web engine has stopped loading.
  pumpUntil([this] {
    auto frame = page();
    return frame && !frame->webEngine()->isLoading();
  });
}

PluginHarness::~PluginHarness() {
  // The engine is destroyed while the observer is still attached, so teardown callbacks are still
  // recorded. Work queued by teardown is then drained.
  SLXCore::destoryEngine();
  SLXCore::removePageObserver(collector_.get());
  drain();
  if (window_) window_->setHidden(true);
}

std::shared_ptr<omvi::core::CoreApp> PluginHarness::app() const {
  auto core = SLXCore::Instance();
  // Null when no engine exists.
  return core ? core->appManager()->activeApp() : nullptr;
}

std::shared_ptr<SLXCoreAppFrame> PluginHarness::page() const {
  auto app = this->app();
  return app ? app->mainFrame() : nullptr;
}

std::shared_ptr<SLXCoreAppFrame> PluginHarness::openPage(const std::string& frameID,
                                                         const std::string& url) {
  // Needs an active app, since app() is dereferenced unchecked.
  auto frame = app()->createFrame(frameID);
  // With an empty url the frame is returned at once, unloaded.
  if (!url.empty()) {
    frame->loadPage(url, std::nullopt, Json());
    pumpUntil([&] { return !frame->webEngine()->isLoading(); });
  }
  return frame;
}

std::shared_ptr<SLXCoreAppFrame> PluginHarness::target(
    std::shared_ptr<SLXCoreAppFrame> frame) const {
  // A null frame means the main page.
  return frame ? frame : page();
}

std::shared_ptr<PGPlugin> PluginHarness::pluginForFeature(const std::string& feature,
                                                          std::shared_ptr<SLXCoreAppFrame> frame) {
  frame = target(std::move(frame));
  auto className = app()->featureList()->classNameForFeature(feature);
  // A feature with no class name in the app's feature list gives null.
  return className ? frame->getPluginInstance(*className) : nullptr;
}

omvi::core::ExecResult PluginHarness::exec(const std::string& feature, const std::string& action,
                                           const Json& args,
                                           std::shared_ptr<SLXCoreAppFrame> frame) {
  return omvi::core::PluginDispatcher::exec(*target(std::move(frame)), feature, action, args);
}

omvi::core::ExecResult PluginHarness::execSync(const std::string& feature,
                                               const std::string& action, const Json& args,
                                               std::shared_ptr<SLXCoreAppFrame> frame) {
  return omvi::core::PluginDispatcher::execSync(*target(std::move(frame)), feature, action, args);
}

std::optional<Json> PluginHarness::execSyncJson(const std::string& feature,
                                                const std::string& action, const Json& args,
                                                std::shared_ptr<SLXCoreAppFrame> frame) {
  auto result = execSync(feature, action, args, std::move(frame));
  // Empty when the call failed, returned no sync text, or returned text that is not JSON.
  if (!result.ok() || !result.syncText) return std::nullopt;
  Json json = Json::parse(*result.syncText, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

std::optional<CallbackAnswer> PluginHarness::call(const std::string& feature,
                                                  const std::string& action, const Json& args,
                                                  const std::string& callbackId,
                                                  Duration maxAdvance,
                                                  std::shared_ptr<SLXCoreAppFrame> frame) {
  // Counting first makes the wait skip earlier answers under the same id. With two past answers,
  // it waits for the third.
  const std::size_t before = answers(callbackId).size();
  auto result = exec(feature, action, args, std::move(frame));
  // An undispatched call returns at once without pumping.
  if (!result.dispatched) return std::nullopt;
  return waitForAnswer(callbackId, maxAdvance, before + 1);
}

std::optional<CallbackAnswer> PluginHarness::waitForAnswer(const std::string& callbackId,
                                                           Duration maxAdvance, std::size_t count) {
  // Also stops on a drop of this id, or when maxAdvance runs out.
  pumpUntil(
      [&] { return answers(callbackId).size() >= count || collector_->wasDropped(callbackId); },
      maxAdvance);
  auto found = answers(callbackId);
  // A drop or timeout gives nothing; otherwise the count-th answer for the id, counted from 1.
  if (found.size() < count) return std::nullopt;
  return found[count - 1];
}

std::vector<CallbackAnswer> PluginHarness::answers(const std::string& callbackId) const {
  // An empty id returns every recorded answer.
  if (callbackId.empty()) return collector_->answers;
  std::vector<CallbackAnswer> out;
  for (const auto& answer : collector_->answers) {
    if (answer.callbackId == callbackId) out.push_back(answer);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> PluginHarness::droppedCallbacks() const {
  return collector_->dropped;
}

std::vector<std::pair<std::string, std::string>> PluginHarness::answeredTwice() const {
  return collector_->twice;
}

std::vector<std::string> PluginHarness::evaluatedScripts(
    std::shared_ptr<SLXCoreAppFrame> frame) const {
  frame = target(std::move(frame));
  // With no main page and no frame given, the list is empty.
  return frame ? frame->webEngine()->evaluatedScripts() : std::vector<std::string>{};
}

// Returns the driver's result for whether `done` held before maxAdvance ran out.
bool PluginHarness::pumpUntil(const std::function<bool()>& done, Duration maxAdvance) {
  return dispatch::MainLoopDriver::pumpUntil(done, maxAdvance);
}

void PluginHarness::drain() { dispatch::MainLoopDriver::drain(); }

}  // namespace omvi::testing

/*
 * Runs an app's lifetime on the main thread. start creates the web resource and document folders,
 * makes the launch page with the app id as its frame id, tells the existing plug-ins, and loads
 * the launch URL. close tells the plug-ins, then closes the pages from the top. Pages are made
 * either bare with createFrame or as script-opened windows with createWebview, which applies name,
 * styles and kind before registering the page. The running_ flag makes start and close each take
 * effect once per run.
 */
#include "runtime/core/CoreApp.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Uuid.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/View.h"
#include "runtime/core/CoreAppInfo.h"
#include "runtime/core/CoreFeatureList.h"
#include "runtime/core/H5CoreWebviewCreateOptins.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/ResourceRuleManager.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"

omvi::core::CoreApp::CoreApp(std::shared_ptr<omvi::core::CoreAppInfo> appInfo)
    : appInfo_(std::move(appInfo)),
      appWindow_(std::make_shared<SLXAppWindow>()),
      featureList_(std::make_shared<omvi::core::CoreFeatureList>()),
      resourceRules_(std::make_shared<omvi::core::ResourceRuleManager>()) {}

omvi::core::CoreApp::~CoreApp() = default;

void omvi::core::CoreApp::start(const Json& launchOptions) {
  dispatch::assertMainThread();
  // A second start while running does nothing and keeps the first launch options.
  if (running_) return;
  running_ = true;
  launchOptions_ = launchOptions.is_object() ? launchOptions : Json::object();
  std::error_code ec;
  // A failure to create a folder is held in ec and does not stop the launch.
  std::filesystem::create_directories(appInfo_->wwwPath(), ec);
  std::filesystem::create_directories(appInfo_->documentPath(), ec);
  // The launch page's id is the app id, which lets mainFrame find it again through mainFrameID_.
  auto frame = createFrame(appInfo_->appID());
  frame->setKind(SLXCoreAppFrame::kKindLaunch);
  mainFrameID_ = frame->frameID();
  // Only plug-ins that already exist hear onAppStarted from here; one created later does not get
  // this call.
  forEachPlugin([this](PGPlugin& plugin) { plugin.onAppStarted(launchOptions_); });
  // The push plug-in of the launch page exists from the start, so that messages that come
  // before a page asks for it wait in its caches.
  if (auto push = featureList_->classNameForFeature("Push")) frame->getPluginInstance(*push);
  frame->loadPage(launchURL(), std::nullopt, Json());
}

void omvi::core::CoreApp::close() {
  dispatch::assertMainThread();
  if (!running_) return;
  forEachPlugin([](PGPlugin& plugin) { plugin.onAppClose(); });
  // running_ is cleared after the hooks, so a hook still sees the app running. A second close
  // returns early.
  running_ = false;
  // Close from the top; closing removes the page from the list.
  while (!appWindow_->frames().empty()) {
    auto frame = appWindow_->frames().back();
    frame->close();
    // The page is also removed explicitly, so the loop ends even if close leaves it in the list.
    appWindow_->removeFrame(frame.get());
  }
}

std::shared_ptr<SLXCoreAppFrame> omvi::core::CoreApp::mainFrame() const {
  // The id is empty before start, so no lookup is made then.
  if (mainFrameID_.empty()) return nullptr;
  return appWindow_->getFrameByID(mainFrameID_);
}

std::shared_ptr<SLXCoreAppFrame> omvi::core::CoreApp::secondWebview() const {
  // Order in allFrames decides the result. Pages before the launch page are never returned and
  // closing pages are skipped, so with [launch, A closing, B] the answer is B.
  const auto& frames = appWindow_->allFrames();
  auto launch = std::find_if(frames.begin(), frames.end(),
                             [this](const auto& f) { return f->frameID() == mainFrameID_; });
  // When the launch page is not among the frames, as before start, the result is nullptr.
  if (launch == frames.end()) return nullptr;
  for (auto it = launch + 1; it != frames.end(); ++it) {
    if (!(*it)->isClosing()) return *it;
  }
  return nullptr;
}

std::shared_ptr<SLXCoreAppFrame> omvi::core::CoreApp::createFrame(std::string frameID) {
  dispatch::assertMainThread();
  // An empty id gets a fresh uuid. Unlike in createWebview, a given id is not checked here against
  // existing pages.
  if (frameID.empty()) frameID = ns::Uuid::create().uuidString();
  auto frame = SLXCoreAppFrame::create(
      std::move(frameID), std::static_pointer_cast<omvi::core::CoreApp>(shared_from_this()));
  appWindow_->addFrame(frame);
  return frame;
}

std::shared_ptr<SLXCoreAppFrame> omvi::core::CoreApp::createWebview(
    const std::string& url, const H5CoreWebviewCreateOptins& options) {
  dispatch::assertMainThread();
  std::string frameID = options.UUID.value_or(std::string());
  if (frameID.empty()) frameID = ns::Uuid::create().uuidString();
  // An open page with the same id is returned as it is: none of the options below are applied to
  // it, and its url is not loaded.
  if (auto existing = appWindow_->getFrameByIDWithOutClosing(frameID)) return existing;
  auto frame = SLXCoreAppFrame::create(
      std::move(frameID), std::static_pointer_cast<omvi::core::CoreApp>(shared_from_this()));
  std::optional<std::string> name = options.name;
  if (!name) {
    // A non-text "id" style is ignored, which leaves the page unnamed when the options give no
    // name.
    if (auto id = options.styels.find("id"); id != options.styels.end() && id->is_string()) {
      name = id->get<std::string>();
    }
  }
  frame->setViewName(name);
  frame->setStyles(options.styels);
  // A page whose content a native module renders.
  if (options.styels.value("render", Json()) == "native") {
    frame->setKind(SLXCoreAppFrame::kKindNativeRendered);
    frame->setNviewInstanceId(frame->frameID());
  }
  frame->setOpener(options.openedWebviewId);
  // The page is laid out to the window's bounds before it is registered.
  frame->layoutInWindow(appWindow_->view()->bounds());
  appWindow_->registerFrame(frame);
  // Without immediatelyLoad, the url is kept as a pending load. With an empty url there is nothing
  // to load either way.
  if (options.immediatelyLoad && !url.empty()) {
    frame->loadPage(url, options.baseURL, Json());
  } else if (!url.empty()) {
    frame->setPendingLoad(url, options.baseURL);
  }
  return frame;
}

std::string omvi::core::CoreApp::launchURL() const {
  return ns::Url::fileUrlWithPath(
             std::filesystem::path(appInfo_->wwwPath()) / appInfo_->launchPath(), false)
      .absoluteString();
}

void omvi::core::CoreApp::forEachPlugin(const std::function<void(PGPlugin&)>& visit) const {
  // A hook may open or close pages; walk a copy.
  auto frames = appWindow_->frames();
  for (const auto& frame : frames) {
    for (const auto& plugin : frame->pluginInstances()) visit(*plugin);
  }
}

std::string omvi::core::CoreApp::userAgent() const {
  // A custom agent replaces the built one entirely, even an empty one stored with check false.
  if (customUserAgent_) return *customUserAgent_;
  // The web view's agent names the device: its model, and its system as "CPU iPhone OS 16_4" on
  // a phone or "CPU OS 16_4" on a pad.
  const auto& device = ui::Device::currentDevice()->profile();
  std::string version = device.systemVersion;
  // Dots become underscores: a system version of 16.4 gives "16_4".
  std::replace(version.begin(), version.end(), '.', '_');
  const char* system = device.idiom == ui::UserInterfaceIdiom::Pad ? "CPU OS " : "CPU iPhone OS ";
  return "Mozilla/5.0 (" + device.model + "; " + system + version +
         " like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 omvi";
}

void omvi::core::CoreApp::setCustumUserArgent(const std::string& userAgent, bool check) {
  // With check false an empty text is stored, and userAgent then returns an empty agent.
  if (check && userAgent.empty()) return;
  customUserAgent_ = userAgent;
}

// Appends "/" without checking whether wwwPath already ends with one.
std::string omvi::core::CoreApp::workRootPath() const { return appInfo_->wwwPath() + "/"; }

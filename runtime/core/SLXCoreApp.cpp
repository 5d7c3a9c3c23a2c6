/*
 * Holds one running app. start makes the launch page, whose id is the app id, and loads the launch
 * URL into it; close tells every plug-in and then closes pages from the top of the window.
 * App-wide events reach plug-ins through forEachPlugin, which visits each page's plug-ins in
 * window order. Pages get the app through shared_from_this, so the app must be owned by a shared
 * pointer before start or createFrame is called.
 */
#include "runtime/core/SLXCoreApp.h"

#include <filesystem>
#include <utility>

#include "platform/dispatch/MainThread.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Uuid.h"
#include "runtime/core/PGPlugin.h"
#include "runtime/core/SLXAppWindow.h"
#include "runtime/core/SLXCoreAppFrame.h"
#include "runtime/core/SLXCoreAppInfo.h"
#include "runtime/core/SLXCoreFeatureList.h"

SLXCoreApp::SLXCoreApp(std::shared_ptr<SLXCoreAppInfo> appInfo)
    : appInfo_(std::move(appInfo)),
      appWindow_(std::make_shared<SLXAppWindow>()),
      featureList_(std::make_shared<SLXCoreFeatureList>()) {}

SLXCoreApp::~SLXCoreApp() = default;

void SLXCoreApp::start(const Json& launchOptions) {
  dispatch::assertMainThread();
  if (running_) return;
  running_ = true;
  // Anything but an object becomes an empty object, so plug-ins can look up keys without checking
  // the type.
  launchOptions_ = launchOptions.is_object() ? launchOptions : Json::object();
  std::error_code ec;
  // With the error_code overload a folder that cannot be created does not throw, and start goes on
  // regardless.
  std::filesystem::create_directories(appInfo_->wwwPath(), ec);
  std::filesystem::create_directories(appInfo_->documentPath(), ec);
  auto frame = createFrame(appInfo_->appID());
  frame->setKind(SLXCoreAppFrame::kKindLaunch);
  mainFrameID_ = frame->frameID();
  // Plug-ins made later get onAppStarted from getPluginInstance instead, since running_ is already
  // true by then.
  forEachPlugin([this](PGPlugin& plugin) { plugin.onAppStarted(launchOptions_); });
  // The push plug-in of the launch page exists from the start, so that messages that come
  // before a page asks for it wait in its caches.
  if (auto push = featureList_->classNameForFeature("Push")) frame->getPluginInstance(*push);
  frame->loadPage(launchURL(), std::nullopt, Json());
}

void SLXCoreApp::close() {
  dispatch::assertMainThread();
  if (!running_) return;
  forEachPlugin([](PGPlugin& plugin) { plugin.onAppClose(); });
  running_ = false;
  // Close from the top; closing removes the page from the list.
  while (!appWindow_->frames().empty()) {
    auto frame = appWindow_->frames().back();
    frame->close();
    appWindow_->removeFrame(frame.get());
  }
}

std::shared_ptr<SLXCoreAppFrame> SLXCoreApp::mainFrame() const {
  if (mainFrameID_.empty()) return nullptr;
  return appWindow_->getFrameByID(mainFrameID_);
}

std::shared_ptr<SLXCoreAppFrame> SLXCoreApp::createFrame(std::string frameID) {
  dispatch::assertMainThread();
  if (frameID.empty()) frameID = ns::Uuid::create().uuidString();
  auto frame = SLXCoreAppFrame::create(std::move(frameID),
                                       std::static_pointer_cast<SLXCoreApp>(shared_from_this()));
  appWindow_->addFrame(frame);
  return frame;
}

std::string SLXCoreApp::launchURL() const {
  return ns::Url::fileUrlWithPath(
             std::filesystem::path(appInfo_->wwwPath()) / appInfo_->launchPath(), false)
      .absoluteString();
}

void SLXCoreApp::forEachPlugin(const std::function<void(PGPlugin&)>& visit) const {
  // A hook may open or close pages; walk a copy.
  auto frames = appWindow_->frames();
  for (const auto& frame : frames) {
    for (const auto& plugin : frame->pluginInstances()) visit(*plugin);
  }
}

std::string SLXCoreApp::userAgent() const {
  if (customUserAgent_) return *customUserAgent_;
  return "Mozilla/5.0 (iPhone; CPU iPhone OS 15_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, "
         "like Gecko) Mobile/15E148 omvi";
}

void SLXCoreApp::setCustumUserArgent(const std::string& userAgent, bool check) {
  // With check set, an empty agent is refused; without it, an empty string is stored and userAgent
  // then returns it.
  if (check && userAgent.empty()) return;
  customUserAgent_ = userAgent;
}

std::string SLXCoreApp::workRootPath() const { return appInfo_->wwwPath() + "/"; }

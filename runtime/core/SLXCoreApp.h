#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

class PGPlugin;
class SLXAppWindow;
class SLXCoreAppFrame;
class SLXCoreAppInfo;
class SLXCoreFeatureList;

// A running app (the app context of its plug-ins): its description, its window manager with the
// pages, and its feature table. Started by the engine: the launch page (id = the app id) loads
// the app's launch page from its web resources. Main thread.
class SLXCoreApp : public objc::Object {
 public:
  explicit SLXCoreApp(std::shared_ptr<SLXCoreAppInfo> appInfo);
  ~SLXCoreApp() override;

  const std::shared_ptr<SLXCoreAppInfo>& appInfo() const { return appInfo_; }
  const std::shared_ptr<SLXAppWindow>& appWindow() const { return appWindow_; }
  const std::shared_ptr<SLXCoreFeatureList>& featureList() const { return featureList_; }

  bool isRunning() const { return running_; }
  // A stream app runs pages loaded from the network; some plug-ins refuse them.
  bool isStreamApp() const { return streamApp_; }
  void setStreamApp(bool streamApp) { streamApp_ = streamApp; }
  // The launch options the app was started with (an object).
  const Json& launchOptions() const { return launchOptions_; }

  // Opens the launch page and loads the launch URL; plug-ins that exist hear onAppStarted. Once.
  void start(const Json& launchOptions);
  // Plug-ins hear onAppClose, then every page closes.
  void close();

  // The launch page, nullptr before start.
  std::shared_ptr<SLXCoreAppFrame> mainFrame() const;
  // A new page in the app window (a fresh uuid when `frameID` is empty); nothing is loaded.
  std::shared_ptr<SLXCoreAppFrame> createFrame(std::string frameID);
  // "file://" URL of the launch page.
  std::string launchURL() const;

  // Every plug-in instance of every page, pages in window order.
  void forEachPlugin(const std::function<void(PGPlugin&)>& visit) const;

 private:
  std::shared_ptr<SLXCoreAppInfo> appInfo_;
  std::shared_ptr<SLXAppWindow> appWindow_;
  std::shared_ptr<SLXCoreFeatureList> featureList_;
  std::string mainFrameID_;
  Json launchOptions_ = Json::object();
  bool running_ = false;
  bool streamApp_ = false;
};

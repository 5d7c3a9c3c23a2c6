#pragma once

#include <string>

#include "platform/objc/Object.h"

namespace omvi::core {

// The description of one app the runtime runs: its id and name, its two private roots (web
// resources and private documents) and the launch page inside the web resources. Immutable; any
// thread.
class CoreAppInfo : public objc::Object {
 public:
  CoreAppInfo(std::string appID, std::string name, std::string wwwPath, std::string documentPath,
              std::string launchPath);

  // The app of a fresh sandbox: id "omviapp", the main bundle's display name, roots in
  // "<home>/apps/<id>/www" and "<home>/apps/<id>/doc", launch page "index.html".
  static std::shared_ptr<CoreAppInfo> defaultAppInfo();

  const std::string& appID() const { return appID_; }
  const std::string& name() const { return name_; }
  // Absolute, without a trailing "/".
  const std::string& wwwPath() const { return wwwPath_; }
  const std::string& documentPath() const { return documentPath_; }
  // Relative to wwwPath.
  const std::string& launchPath() const { return launchPath_; }
  // The app's data folder (its key-value storage) and log folder, beside its private documents
  // ("<home>/apps/<id>/data" and ".../log" for the default app); absolute, not created here.
  std::string dataPath() const;
  std::string logPath() const;

  // How the app's pages treat each edge of the safe area; 2 gives the edge up to the page, any
  // other value keeps it. Set before the app runs; main thread.
  struct SafeArea {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
  };
  const SafeArea& safearea() const { return safearea_; }
  void setSafearea(const SafeArea& safearea) { safearea_ = safearea; }

 private:
  const std::string appID_;
  const std::string name_;
  const std::string wwwPath_;
  const std::string documentPath_;
  const std::string launchPath_;
  SafeArea safearea_;
};

}  // namespace omvi::core

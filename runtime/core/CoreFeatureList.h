#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"
#include "platform/objc/Object.h"

namespace omvi::core {

// The runtime's feature table: which plug-in class serves each page feature, and the extra
// information of a feature (for "UI", the native view classes by view type under "extends"; for
// "Speech", the recognition engines by name).
// Starts with the app's features; a feature can be added or changed. Thread-safe.
class CoreFeatureList : public objc::Object {
 public:
  CoreFeatureList();

  std::optional<std::string> classNameForFeature(const std::string& feature) const;
  // Every feature of the table with its class, by feature name.
  std::map<std::string, std::string> featureClasses() const;
  // {"class": class name, "extends": object}; null for an unknown feature.
  Json getPuginInfo(const std::string& feature) const;
  // The feature's extension table (for "Speech", engine name -> engine class name); an empty
  // object when it has none.
  Json getPuginExtend(const std::string& feature) const;
  void setPuginInfo(const std::string& feature, const std::string& className,
                    Json extends = Json::object());

  // A feature every app's table of this process starts with, besides the app's own (a test build
  // adds its test features so). Call before the app starts.
  static void addProcessFeature(const std::string& feature, const std::string& className);

 private:
  mutable base::Mutex mutex_;
  std::map<std::string, Json> features_ GUARDED_BY(mutex_);
};

}  // namespace omvi::core

/*
 * Keeps the feature table as a map from feature name to a JSON record {"class", "extends"},
 * guarded by the instance mutex. The constructor fills it in three passes: the built-in
 * feature/class pairs, then "UI" and "Speech" again with their extension tables, then the
 * process-wide additions. Each later pass replaces an earlier record of the same name. Process
 * additions live in function-local statics, so tables built afterwards see them, while a table
 * built earlier does not.
 */
#include "runtime/core/CoreFeatureList.h"

#include <utility>

namespace {

// Function-local statics are created on first call, so the registry exists whenever
// addProcessFeature runs, whatever the order of static initialization.
base::Mutex& processFeaturesMutex() {
  static base::Mutex mutex;
  return mutex;
}

std::map<std::string, std::string>& processFeatures() {
  static std::map<std::string, std::string> features;
  return features;
}

}  // namespace

omvi::core::CoreFeatureList::CoreFeatureList() {
  static const std::pair<const char*, const char*> kFeatures[] = {
      {"UI", "PGUI"},
      {"NWindow", "PGUI"},
      {"WebviewGroup", "PGUI"},
      {"NativeUI", "PGNativeUI"},
      {"NativeObj", "PGNativeObj"},
      {"Invocation", "PGInvocation"},
      {"Audio", "PGAudio"},
      {"File", "PGFile"},
      {"Cache", "PGCache"},
      {"Log", "PGLog"},
      {"Navigator", "PGNavigator"},
      {"Storage", "PGNStorage"},
      {"XMLHttpRequest", "PGXHR"},
      {"Zip", "PGZip"},
      {"Push", "PGPushActualize"},
      {"Speech", "PGSpeech"},
      {"Gallery", "PGGallery"},
      {"Camera", "PGCamera"},
      {"Accelerometer", "PGAccelerometer"},
      {"Proximity", "PGProximity"},
  };
  for (const auto& [feature, className] : kFeatures) setPuginInfo(feature, className);
  // The native view classes pages create through "UI", by view type.
  setPuginInfo("UI", "PGUI", Json{{"box", "omvi::core::NBox"}});
  // One recognition engine serves every engine name pages use.
  setPuginInfo("Speech", "PGSpeech", Json{{"baidu", "PGBaiduSpeech"}, {"ifly", "PGBaiduSpeech"}});
  // The additions are copied under the process lock and applied after it is released, so the
  // process lock and the instance lock are never held together.
  std::map<std::string, std::string> added;
  {
    base::MutexLock lock(processFeaturesMutex());
    added = processFeatures();
  }
  for (const auto& [feature, className] : added) setPuginInfo(feature, className);
}

void omvi::core::CoreFeatureList::addProcessFeature(const std::string& feature,
                                                    const std::string& className) {
  base::MutexLock lock(processFeaturesMutex());
  processFeatures()[feature] = className;
}

std::optional<std::string> omvi::core::CoreFeatureList::classNameForFeature(
    const std::string& feature) const {
  base::MutexLock lock(mutex_);
  auto it = features_.find(feature);
  if (it == features_.end()) return std::nullopt;
  // Every record is written by setPuginInfo with a string "class", so this conversion finds a
  // string.
  return it->second["class"].get<std::string>();
}

std::map<std::string, std::string> omvi::core::CoreFeatureList::featureClasses() const {
  base::MutexLock lock(mutex_);
  std::map<std::string, std::string> classes;
  for (const auto& [feature, info] : features_) classes[feature] = info["class"].get<std::string>();
  return classes;
}

Json omvi::core::CoreFeatureList::getPuginInfo(const std::string& feature) const {
  base::MutexLock lock(mutex_);
  auto it = features_.find(feature);
  return it == features_.end() ? Json() : it->second;
}

Json omvi::core::CoreFeatureList::getPuginExtend(const std::string& feature) const {
  base::MutexLock lock(mutex_);
  auto it = features_.find(feature);
  return it == features_.end() ? Json::object() : it->second["extends"];
}

void omvi::core::CoreFeatureList::setPuginInfo(const std::string& feature,
                                               const std::string& className, Json extends) {
  // A non-object extends (null, array, number) becomes an empty object, so getPuginExtend answers
  // an object for known and unknown features alike.
  if (!extends.is_object()) extends = Json::object();
  base::MutexLock lock(mutex_);
  features_[feature] = Json{{"class", className}, {"extends", std::move(extends)}};
}

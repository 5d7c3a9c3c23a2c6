/*
 * Builds app descriptions. The constructor moves its five strings into the immutable fields.
 * defaultAppInfo puts together the sandbox app from a fixed id, the main bundle's display name and
 * roots under the home directory. dataPath and logPath derive folders that sit beside the document
 * root.
 */
#include "runtime/core/CoreAppInfo.h"

#include <filesystem>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PathUtilities.h"

omvi::core::CoreAppInfo::CoreAppInfo(std::string appID, std::string name, std::string wwwPath,
                                     std::string documentPath, std::string launchPath)
    : appID_(std::move(appID)),
      name_(std::move(name)),
      wwwPath_(std::move(wwwPath)),
      documentPath_(std::move(documentPath)),
      launchPath_(std::move(launchPath)) {}

std::shared_ptr<omvi::core::CoreAppInfo> omvi::core::CoreAppInfo::defaultAppInfo() {
  const std::string appID = "omviapp";
  std::string name = "omvi";
  Json displayName = ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName");
  // A display name that is missing, not a string, or empty keeps the name "omvi".
  if (displayName.is_string() && !displayName.get<std::string>().empty()) {
    name = displayName.get<std::string>();
  }
  const auto appRoot = ns::homeDirectory() / "apps" / appID;
  return std::make_shared<omvi::core::CoreAppInfo>(appID, name, (appRoot / "www").string(),
                                                   (appRoot / "doc").string(), "index.html");
}

std::string omvi::core::CoreAppInfo::dataPath() const {
  // parent_path drops only the last component, so "<home>/apps/omviapp/doc" gives
  // "<home>/apps/omviapp/data"; a documentPath ending in "/" gives ".../doc/data".
  return (std::filesystem::path(documentPath_).parent_path() / "data").string();
}

std::string omvi::core::CoreAppInfo::logPath() const {
  return (std::filesystem::path(documentPath_).parent_path() / "log").string();
}

#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Json.h"

namespace ns {

// A folder of resources with its Info.plist (XML or binary) and localised tables in
// "<language>.lproj/<table>.strings", like the device's bundles. The main bundle is the app's;
// its folder is set by the app (setMainBundlePath), by default "App.app" in the home folder.
// Resource bundles ("SolluxApi.bundle") are bundles of their own or are reached through the main
// bundle by a name with a folder part ("SolluxApi.bundle/limit_warning"). Thread-safe; Info.plist,
// the list of localisations and tables are read once, on first use (a bundle does not change while
// the app runs).
class Bundle {
 public:
  explicit Bundle(std::filesystem::path path);

  static std::shared_ptr<Bundle> mainBundle();
  static void setMainBundlePath(const std::filesystem::path& path);
  // Nothing when the path is not a folder.
  static std::shared_ptr<Bundle> bundleWithPath(const std::filesystem::path& path);

  const std::filesystem::path& bundlePath() const { return path_; }

  // The Info.plist dictionary; an empty object when there is none.
  const Json& infoDictionary() const;
  // The Info.plist dictionary with the values of the preferred localisation's
  // "InfoPlist.strings" laid over it.
  Json localizedInfoDictionary() const;
  // The localised value when there is one, else the Info.plist value; null when absent.
  Json objectForInfoDictionaryKey(const std::string& key) const;
  std::optional<std::string> bundleIdentifier() const;

  // The file "<name>.<type>" (just "<name>" when the type is empty) in `directory` of the bundle,
  // else in its ".lproj" folders in the order of preferredLocalizations(); nothing when missing.
  std::optional<std::filesystem::path> pathForResource(const std::string& name,
                                                       const std::string& type,
                                                       const std::string& directory = {}) const;

  // The text for `key` in `table` ("Localizable" when empty) of the best localisation that has
  // that table; else `value`, or the key itself when `value` is empty.
  std::string localizedString(const std::string& key, const std::string& value = {},
                              const std::string& table = {}) const;

  // Names of the bundle's ".lproj" folders, sorted.
  std::vector<std::string> localizations() const;
  // Localisations to use, best first: the first of the user's preferred languages that the
  // bundle has (also by dropping region and script parts), then the development region.
  std::vector<std::string> preferredLocalizations() const;
  // "CFBundleDevelopmentRegion", "en" when not set.
  std::string developmentRegion() const;

 private:
  // The table "<localization>.lproj/<name>.strings"; null when the bundle has no such file.
  const Json* table(const std::string& localization, const std::string& name) const;

  std::filesystem::path path_;
  mutable base::Mutex mutex_;
  mutable std::optional<Json> info_ GUARDED_BY(mutex_);
  mutable std::optional<std::vector<std::string>> localizations_ GUARDED_BY(mutex_);
  mutable std::map<std::string, std::optional<Json>> tables_ GUARDED_BY(mutex_);
};

}  // namespace ns

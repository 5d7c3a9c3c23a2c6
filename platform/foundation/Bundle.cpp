/*
 * Models an app bundle directory and caches everything it reads under the bundle's own mutex: the
 * Info.plist, the list of .lproj folders, and each parsed .strings table. Resource, string and
 * localized-info lookups all go through preferredLocalizations(). That order holds at most one
 * match for the user's languages, then the development region, then Base. The process-wide main
 * bundle is built lazily from a settable path and dropped on a path change or process reset.
 */
#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <system_error>

#include "platform/base/ProcessState.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"

namespace ns {
namespace {

namespace fs = std::filesystem;

// path is the override from setMainBundlePath(); bundle is built from it on first use and dropped
// whenever the path changes or the process resets.
struct MainState {
  base::Mutex mutex;
  std::optional<fs::path> path;
  std::shared_ptr<Bundle> bundle;
};

MainState& mainState() {
  static MainState state;
  static const bool registered = [] {
    base::ProcessState::addResetHook("ns::Bundle", [] {
      // Declared before the lock, so the swapped-out bundle is destroyed after the mutex is
      // released.
      std::shared_ptr<Bundle> dropped;
      base::MutexLock lock(state.mutex);
      state.path.reset();
      dropped.swap(state.bundle);
    });
    return true;
  }();
  (void)registered;
  return state;
}

bool isRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// "zh-Hans-CN" -> "zh-Hans-CN", "zh-Hans", "zh"; "pt_BR" -> "pt_BR", "pt".
std::vector<std::string> languageFallbacks(std::string language) {
  std::vector<std::string> out;
  while (!language.empty()) {
    out.push_back(language);
    const auto cut = language.find_last_of("-_");
    if (cut == std::string::npos) break;
    language.resize(cut);
  }
  return out;
}

}  // namespace

Bundle::Bundle(fs::path path) : path_(std::move(path)) {}

std::shared_ptr<Bundle> Bundle::mainBundle() {
  auto& state = mainState();
  base::MutexLock lock(state.mutex);
  if (!state.bundle) {
    state.bundle = std::make_shared<Bundle>(
        state.path.value_or(base::ProcessState::homeDirectory() / "App.app"));
  }
  return state.bundle;
}

void Bundle::setMainBundlePath(const fs::path& path) {
  auto& state = mainState();
  std::shared_ptr<Bundle> dropped;
  base::MutexLock lock(state.mutex);
  state.path = path;
  // The old bundle is released after the lock; the next mainBundle() builds a new one from the new
  // path.
  dropped.swap(state.bundle);
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const fs::path& path) {
  bool isDirectory = false;
  if (!FileManager::fileExists(path, &isDirectory) || !isDirectory) return nullptr;
  return std::make_shared<Bundle>(path);
}

const Json& Bundle::infoDictionary() const {
  base::MutexLock lock(mutex_);
  // Read once per bundle; a missing, unreadable or non-dictionary plist caches an empty object and
  // is not read again.
  if (!info_) {
    auto info = PropertyList::readFile(path_ / "Info.plist");
    info_ = info && info->is_object() ? std::move(*info) : Json::object();
  }
  return *info_;
}

Json Bundle::localizedInfoDictionary() const {
  Json info = infoDictionary();
  // Only the first preferred localization that has an InfoPlist table is overlaid on the plist
  // values.
  for (const auto& localization : preferredLocalizations()) {
    const Json* strings = table(localization, "InfoPlist");
    if (!strings) continue;
    for (const auto& [key, value] : strings->items()) info[key] = value;
    break;
  }
  return info;
}

Json Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  const Json info = localizedInfoDictionary();
  auto it = info.find(key);
  return it == info.end() ? Json() : *it;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
  const Json& info = infoDictionary();
  auto it = info.find("CFBundleIdentifier");
  if (it == info.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string Bundle::developmentRegion() const {
  const Json& info = infoDictionary();
  auto it = info.find("CFBundleDevelopmentRegion");
  if (it == info.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return "en";
  }
  return it->get<std::string>();
}

std::optional<fs::path> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                const std::string& directory) const {
  if (name.empty()) return std::nullopt;
  std::string file = name;
  // The type may come with or without its dot: "png" and ".png" both give "name.png".
  if (!type.empty()) file += type.front() == '.' ? type : "." + type;
  const fs::path folder = directory.empty() ? path_ : path_ / directory;
  // A file directly in the folder wins over any localized copy; otherwise each preferred .lproj is
  // tried in order.
  if (isRegularFile(folder / file)) return folder / file;
  for (const auto& localization : preferredLocalizations()) {
    const fs::path candidate = folder / (localization + ".lproj") / file;
    if (isRegularFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string Bundle::localizedString(const std::string& key, const std::string& value,
                                    const std::string& table) const {
  const std::string name = table.empty() ? "Localizable" : table;
  for (const auto& localization : preferredLocalizations()) {
    const Json* strings = this->table(localization, name);
    if (!strings) continue;
    auto it = strings->find(key);
    // Only the first localization that has the table is searched; a key missing there gives the
    // fallback without trying the development region or Base.
    if (it != strings->end() && it->is_string()) return it->get<std::string>();
    break;
  }
  // With no value given, the key itself comes back, e.g. "OK" for a missing "OK".
  return value.empty() ? key : value;
}

std::vector<std::string> Bundle::localizations() const {
  base::MutexLock lock(mutex_);
  // Computed once and cached, so .lproj folders added later are not seen.
  if (localizations_) return *localizations_;
  std::vector<std::string> out;
  auto names = FileManager::contentsOfDirectory(path_);
  if (!names) return out;
  for (const auto& entry : *names) {
    const fs::path item(entry);
    bool isDirectory = false;
    if (item.extension() == ".lproj" && FileManager::fileExists(path_ / item, &isDirectory) &&
        isDirectory) {
      out.push_back(item.stem().string());
    }
  }
  std::sort(out.begin(), out.end());
  localizations_ = out;
  return out;
}

std::vector<std::string> Bundle::preferredLocalizations() const {
  const std::vector<std::string> available = localizations();
  auto has = [&](const std::string& name) {
    return std::find(available.begin(), available.end(), name) != available.end();
  };
  std::vector<std::string> out;
  auto add = [&](const std::string& name) {
    if (has(name) && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  for (const auto& language : Locale::preferredLanguages()) {
    for (const auto& candidate : languageFallbacks(language)) {
      // Takes the most specific available form: with zh-Hans available, "zh-Hans-CN" picks
      // zh-Hans.
      if (has(candidate)) {
        add(candidate);
        break;
      }
    }
    // Stops at the first user language with a match: preferred ["de", "fr"] with only fr.lproj
    // gives fr, and add() keeps a matching development region from appearing twice.
    if (!out.empty()) break;
  }
  add(developmentRegion());
  add("Base");
  return out;
}

const Json* Bundle::table(const std::string& localization, const std::string& name) const {
  static const Json kEmpty = Json::object();
  const std::string cacheKey = localization + "/" + name;
  base::MutexLock lock(mutex_);
  auto it = tables_.find(cacheKey);
  if (it == tables_.end()) {
    // A file that is there but cannot be read or parsed still counts as the localisation's table.
    const fs::path file = path_ / (localization + ".lproj") / (name + ".strings");
    std::optional<Json> parsed;
    if (isRegularFile(file)) {
      auto bytes = FileManager::readData(file);
      auto strings = bytes ? StringsFile::parse(*bytes) : std::nullopt;
      parsed = strings ? std::move(*strings) : kEmpty;
    }
    // A missing file caches nullopt as well, so an absent table is not searched for again and
    // gives null.
    it = tables_.emplace(cacheKey, std::move(parsed)).first;
  }
  // The pointer refers into a std::map node, which later insertions do not move.
  return it->second ? &*it->second : nullptr;
}

}  // namespace ns

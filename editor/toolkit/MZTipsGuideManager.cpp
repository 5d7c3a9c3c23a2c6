/*
 * Stores per-class show counts for coach-mark tips in a binary property list under the caches
 * folder. The shared instance is created lazily under a mutex and dropped by a process reset hook,
 * so the next call builds a fresh manager that reads the file again. writeClass records a count
 * once, isValidWithClass uses up one showing, and removeClass forgets entries; each change is
 * saved at once. File reads and writes run synchronously on a private serial queue.
 */
#include "editor/toolkit/MZTipsGuideManager.h"

#include <mutex>

#include "platform/base/Log.h"
#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Only a dictionary of dictionaries of integers is a counter file.
bool isCounterFile(const Json& json) {
  // An empty dictionary passes, and so does a class with no entries.
  if (!json.is_object()) return false;
  for (const auto& [key, inner] : json.items()) {
    if (!inner.is_object()) return false;
    for (const auto& [sub, value] : inner.items()) {
      if (!value.is_number_integer()) return false;
    }
  }
  return true;
}

}  // namespace

const std::shared_ptr<MZTipsGuideManager>& MZTipsGuideManager::manager() {
  static base::Mutex mutex;
  static std::shared_ptr<MZTipsGuideManager> shared;
  // As a function-local static, this initialiser registers the reset hook exactly once, even under
  // concurrent first calls.
  static const bool hooked = [] {
    base::ProcessState::addResetHook("MZTipsGuideManager", [] {
      base::MutexLock lock(mutex);
      shared.reset();
    });
    return true;
  }();
  (void)hooked;
  base::MutexLock lock(mutex);
  if (!shared) shared = std::make_shared<MZTipsGuideManager>(ns::cachesDirectory());
  return shared;
}

MZTipsGuideManager::MZTipsGuideManager(const std::filesystem::path& cachesDirectory)
    : serialQueue_(dispatch::SerialQueue::create("MZTipsGuideManager.SerialQueue")) {
  std::filesystem::path folder = cachesDirectory / "MZTipsGuideManager";
  bool isDirectory = false;
  if (!ns::FileManager::fileExists(folder, &isDirectory) || !isDirectory) {
    std::error_code ec;
    // The error-code overload keeps a failure here from throwing; the code is not examined.
    std::filesystem::create_directories(folder, ec);
  }
  dataPath_ = folder / "MZTipsGuide.plist";
  // serialQueue_ is built in the initialiser list, so it exists before readData uses it.
  readData();
}

MZTipsGuideManager::~MZTipsGuideManager() = default;

Json& MZTipsGuideManager::datas() {
  // Created on demand, so callers get a dictionary even when no file was read.
  if (!datas_) datas_ = std::make_unique<Json>(Json::object());
  return *datas_;
}

std::string MZTipsGuideManager::getMainKeyWithClass(const std::string& className) {
  return ns::Base64::encode(std::string_view(className));
}

std::string MZTipsGuideManager::getSubKeyWithRects(const std::vector<cg::Rect>& maskRects,
                                                   const std::vector<std::string>& tips) {
  (void)maskRects;  // a change of the texts starts a new count; the places do not
  std::string joined;
  for (std::size_t i = 0; i < tips.size(); ++i) joined += (i ? "," : "") + tips[i];
  return ns::Base64::encode(std::string_view(joined));
}

void MZTipsGuideManager::writeClass(const std::string& className,
                                    const std::vector<cg::Rect>& maskRects,
                                    const std::vector<std::string>& tips, unsigned long times) {
  const std::string mainKey = getMainKeyWithClass(className);
  if (mainKey.empty()) return;
  Json& inner = datas()[mainKey];
  if (!inner.is_object()) inner = Json::object();
  const std::string subKey = getSubKeyWithRects(maskRects, tips);
  // Only the first call for a key sets times; later calls with another value change nothing and do
  // not save.
  if (inner.contains(subKey)) return;
  inner[subKey] = times;
  saveData();
}

bool MZTipsGuideManager::isValidWithClass(const std::string& className,
                                          const std::vector<cg::Rect>& maskRects,
                                          const std::vector<std::string>& tips) {
  const std::string mainKey = getMainKeyWithClass(className);
  if (!enable_ || mainKey.empty() || !datas().contains(mainKey)) return false;
  Json& inner = datas()[mainKey];
  const std::string subKey = getSubKeyWithRects(maskRects, tips);
  // Example: after writeClass with times 2, the first check stores 1, the second stores -1 and the
  // third returns false, so the tips show twice. A missing or non-integer count reads as 0 and
  // allows showing every time without a save.
  long long n = 0;
  if (auto it = inner.find(subKey); it != inner.end() && it->is_number_integer())
    n = it->get<long long>();
  if (n < 1) return n == 0;
  // 1 steps to -1 rather than 0 because 0 means show always.
  inner[subKey] = n == 1 ? -1 : n - 1;
  saveData();
  return true;
}

void MZTipsGuideManager::removeClass(const std::string& className,
                                     const std::vector<cg::Rect>& maskRects,
                                     const std::vector<std::string>& tips) {
  const std::string mainKey = getMainKeyWithClass(className);
  auto it = datas().find(mainKey);
  // With no entry for the class there is nothing to remove and nothing is saved.
  if (it == datas().end()) return;
  it->erase(getSubKeyWithRects(maskRects, tips));
  saveData();
}

void MZTipsGuideManager::removeClass(const std::string& className) {
  datas().erase(getMainKeyWithClass(className));
  saveData();
}

void MZTipsGuideManager::readData() {
  serialQueue_->sync([this] {
    // Without a file the counters stay as they are, empty until something is written.
    if (!std::filesystem::exists(dataPath_)) return;
    auto parsed = ns::PropertyList::readFile(dataPath_);
    if (!parsed || !isCounterFile(*parsed)) {
      base::log(base::LogLevel::kError,
                "MZTipsGuide read error:" +
                    std::string(parsed ? "not a dictionary of counters" : "not a property list"));
      return;
    }
    // A valid file replaces the in-memory counters entirely.
    datas_ = std::make_unique<Json>(std::move(*parsed));
  });
}

void MZTipsGuideManager::saveData() {
  serialQueue_->sync([this] {
    // datas() creates an empty dictionary if none was read, so a save always writes a dictionary.
    // Failures are logged, not thrown.
    auto written =
        ns::PropertyList::writeFile(datas(), dataPath_, ns::PropertyList::Format::kBinary);
    if (!written.ok())
      base::log(base::LogLevel::kError, "MZTipsGuide save error:" + written.error().description());
  });
}

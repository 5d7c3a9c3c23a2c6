/*
 * Builds the process-wide picker settings lazily under a mutex and picks the language folder the
 * picker's texts come from. The first `sharedInstance` call registers a reset hook, so a process
 * reset drops the instance. The next call then builds a new one with the device language and a GIF
 * cap of 200. `setPreferredLanguage` matches a language tag to one of four folder names by
 * substring and opens that folder inside the picker bundle.
 */
#include "picker/QNKVImagePickerConfig.h"

#include <vector>

#include "platform/base/ProcessState.h"

#include "picker/Bundle.h"
#include "platform/base/Mutex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"

std::shared_ptr<QNKVImagePickerConfig> QNKVImagePickerConfig::sharedInstance() {
  static base::Mutex mutex;
  static std::shared_ptr<QNKVImagePickerConfig> instance;
  // The hook is registered once, by a static initialiser. The reset takes the same mutex as
  // creation, so it cannot run in the middle of a lookup.
  static const bool registered = [] {
    base::ProcessState::addResetHook("QNKVImagePickerConfig", [] {
      base::MutexLock lock(mutex);
      instance.reset();
    });
    return true;
  }();
  (void)registered;
  base::MutexLock lock(mutex);
  if (!instance) {
    instance = std::make_shared<QNKVImagePickerConfig>();
    instance->setPreferredLanguage(std::nullopt);
    instance->setGifPreviewMaxImagesCount(200);
  }
  return instance;
}

// Checked in this order by substring: "zh-Hans-CN" gives "zh-Hans", any tag containing "vi" gives
// "vi", and everything else falls to "en".
std::string QNKVImagePickerConfig::languageFolderForLanguage(const std::string& language) {
  if (language.find("zh-Hans") != std::string::npos) return "zh-Hans";
  if (language.find("zh-Hant") != std::string::npos) return "zh-Hant";
  if (language.find("vi") != std::string::npos) return "vi";
  return "en";
}

void QNKVImagePickerConfig::setPreferredLanguage(std::optional<std::string> language) {
  preferredLanguage_ = language;
  // An absent value and an empty one both fall back to the device's first language. With no device
  // languages the text stays empty and maps to "en".
  std::string chosen = language.value_or("");
  if (chosen.empty()) {
    std::vector<std::string> languages = ns::Locale::preferredLanguages();
    if (!languages.empty()) chosen = languages.front();
  }
  // Cleared first, so a missing picker bundle leaves no bundle rather than the previous
  // language's.
  languageBundle_.reset();
  auto picker = omvi::picker::Bundle::qnkv_imagePickerBundle();
  if (!picker) return;
  languageBundle_ = ns::Bundle::bundleWithPath(picker->bundlePath() /
                                               (languageFolderForLanguage(chosen) + ".lproj"));
}

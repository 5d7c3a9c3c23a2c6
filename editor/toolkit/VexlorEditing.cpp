/*
 * Finds the editing resource bundle inside the app bundle and caches it under one mutex. An
 * optional installer runs the first time the bundle is searched for. Image lookups try the editing
 * bundle's directory, with the @2x variant first, and then fall back to the main bundle. A process
 * reset hook drops the cached bundle and the installer, so the next lookup searches again.
 */
#include "editor/toolkit/VexlorEditing.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "platform/base/Mutex.h"
#include "platform/base/ProcessState.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/UIImage.h"
#include "runtime/core/QNLocalizable.h"

namespace VexlorEditing {
namespace {

// Guards g_bundle and g_installer; every access to either one takes this lock.
base::Mutex g_mutex;
std::shared_ptr<ns::Bundle> g_bundle;
std::function<void()> g_installer;

// A folder resource of a bundle (the bundle's file lookup finds only files).
std::optional<std::filesystem::path> folderResource(const ns::Bundle& bundle,
                                                    const std::string& name) {
  // The error_code overload makes a missing or unreadable path answer nullopt instead of throwing.
  std::error_code ec;
  std::filesystem::path path = bundle.bundlePath() / name;
  if (std::filesystem::is_directory(path, ec)) return path;
  return std::nullopt;
}

std::shared_ptr<ui::Image> imageAt(const std::optional<std::filesystem::path>& path) {
  return path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
}

// The app bundle's image of a name, as the device's named-image lookup finds it.
std::shared_ptr<ui::Image> appImageNamed(const std::string& name) {
  auto main = ns::Bundle::mainBundle();
  std::filesystem::path file(name);
  std::string type = file.has_extension() ? file.extension().string().substr(1) : "png";
  std::string base = file.has_extension() ? file.replace_extension().string() : name;
  if (auto image = imageAt(main->pathForResource(base + "@2x", type))) return image;
  return imageAt(main->pathForResource(base, type));
}

// A new home has another app bundle.
void registerEditingBundleReset() {
  // Registers the reset hook at most once, however many entry points call this. The hook empties
  // both globals, so an installer set before a reset does not run after it.
  static std::once_flag hook;
  std::call_once(hook, [] {
    base::ProcessState::addResetHook("VexlorEditing.bundle", [] {
      base::MutexLock lock(g_mutex);
      g_bundle.reset();
      g_installer = nullptr;
    });
  });
}

}  // namespace

std::shared_ptr<ns::Bundle> MZ_mediaEditingBundle() {
  registerEditingBundleReset();
  base::MutexLock lock(g_mutex);
  if (g_bundle) return g_bundle;
  // Under the lock: a second caller waits for the files instead of finding half of them.
  if (auto install = std::exchange(g_installer, nullptr)) install();
  // std::exchange cleared the installer before it ran, so it runs once per setting even if this
  // search still finds nothing. g_bundle then stays null, and every later call searches again.
  auto path = folderResource(*ns::Bundle::mainBundle(), "QNMediaEditingController.bundle");
  if (path) g_bundle = ns::Bundle::bundleWithPath(*path);
  return g_bundle;
}

void setMediaEditingBundleInstaller(std::function<void()> install) {
  registerEditingBundleReset();
  base::MutexLock lock(g_mutex);
  g_installer = std::move(install);
}

std::shared_ptr<ui::Image> MZME_imageNamed(const std::string& name, const std::string& directory) {
  std::filesystem::path file(name);
  // An empty name gets no type here, unlike appImageNamed, which still uses "png".
  std::string type = name.empty()           ? ""
                     : file.has_extension() ? file.extension().string().substr(1)
                                            : "png";
  std::string base =
      file.has_extension() ? std::filesystem::path(name).replace_extension().string() : name;
  // Without the editing bundle, or when neither variant exists in directory, the app bundle is
  // asked with the untouched name.
  if (auto bundle = MZ_mediaEditingBundle()) {
    if (auto image = imageAt(bundle->pathForResource(base + "@2x", type, directory))) return image;
    if (auto image = imageAt(bundle->pathForResource(base, type, directory))) return image;
  }
  return appImageNamed(name);
}

std::shared_ptr<ui::Image> MZME_stickersImageNamed(const std::string& name) {
  return MZME_imageNamed(name, "stickers");
}

std::shared_ptr<ui::Image> MZME_audioTrackImageNamed(const std::string& name) {
  return MZME_imageNamed(name, "AudioTrack");
}

std::shared_ptr<ui::Image> MZME_brushImageNamed(const std::string& name) {
  return MZME_imageNamed(name, "brush");
}

std::optional<std::string> MZME_stickersPath() {
  auto bundle = MZ_mediaEditingBundle();
  if (!bundle) return std::nullopt;
  auto path = folderResource(*bundle, "stickers");
  if (!path) return std::nullopt;
  return path->string();
}

std::string MZME_localizedStringForKey(const std::string& key, const std::string& value) {
  (void)value;
  return QNLocalizable::userLocalizedStringForKey(key);
}

}  // namespace VexlorEditing

#include "platform/graphics/UIImage.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Mutex.h"
#include "platform/foundation/Bundle.h"

// Looking images up by name needs the app bundle: apart, so that a program that only decodes and
// encodes does not link the bundle's property-list and localisation readers.
namespace ui {

namespace {

base::Mutex g_resourceMutex;
std::vector<std::filesystem::path>& resourceFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

}  // namespace

void Image::addResourceFolder(const std::filesystem::path& folder) {
  base::MutexLock lock(g_resourceMutex);
  auto& folders = resourceFolders();
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
  if (name.empty()) return nullptr;
  std::vector<std::filesystem::path> folders{ns::Bundle::mainBundle()->bundlePath()};
  {
    base::MutexLock lock(g_resourceMutex);
    folders.insert(folders.end(), resourceFolders().begin(), resourceFolders().end());
  }
  const bool hasType = std::filesystem::path(name).has_extension();
  for (const auto& folder : folders) {
    for (const char* suffix : {".png", "@2x.png", "@3x.png"}) {
      const auto path = folder / (hasType ? name : name + suffix);
      std::error_code ec;
      if (!std::filesystem::is_regular_file(path, ec)) continue;
      if (auto image = imageWithContentsOfFile(path)) return image;
    }
  }
  return nullptr;
}

}  // namespace ui

#include "platform/objc/LoadedImage.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/objc/ClassList.h"
#include "platform/objc/Registry.h"

namespace objc {
namespace {

std::string lastError() {
  const char* text = ::dlerror();
  return text ? text : "unknown error";
}

// The folders the dynamic loader searches for the main program's own dependencies, in its order:
// run-path ($ORIGIN expanded), LD_LIBRARY_PATH, the system folders.
std::vector<std::string> mainProgramSearchPath() {
  std::vector<std::string> folders;
  void* self = ::dlopen(nullptr, RTLD_NOW);
  if (!self) return folders;
  Dl_serinfo size{};
  if (::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof size) {
    // Dl_serinfo ends in an array whose strings follow it in the same buffer.
    std::vector<std::max_align_t> buffer((size.dls_size + sizeof(std::max_align_t) - 1) /
                                         sizeof(std::max_align_t));
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (::dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned i = 0; i < info->dls_cnt; ++i)
        folders.emplace_back(info->dls_serpath[i].dls_name);
    }
  }
  ::dlclose(self);
  return folders;
}

std::string resolve(const std::string& installName) {
  if (installName.find('/') != std::string::npos) return installName;
  for (const std::string& folder : mainProgramSearchPath()) {
    std::error_code ec;
    std::filesystem::path candidate = std::filesystem::path(folder) / installName;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
  }
  // Not on the search path: the loader's own answer (already loaded, or the error).
  return installName;
}

}  // namespace

std::unique_ptr<LoadedImage> LoadedImage::open(const std::string& installName, std::string& error) {
  const std::string path = resolve(installName);
  void* handle = ::dlopen(path.c_str(), RTLD_NOW);
  if (!handle) {
    error = lastError();
    return nullptr;
  }
  std::vector<Class*> classes;
  if (const auto* list =
          static_cast<const OmviClassList*>(::dlsym(handle, OMVI_CLASS_LIST_SYMBOL))) {
    try {
      classes = Registry::shared().registerClassList(*list);
    } catch (const std::logic_error& fault) {
      error = installName + ": " + fault.what();
      ::dlclose(handle);
      return nullptr;
    }
  }
  return std::unique_ptr<LoadedImage>(new LoadedImage(handle, path, std::move(classes)));
}

LoadedImage::LoadedImage(void* handle, std::string path, std::vector<Class*> classes)
    : handle_(handle), path_(std::move(path)), classes_(std::move(classes)) {}

// The handle is never closed: registered classes call into the library.
LoadedImage::~LoadedImage() = default;

void* LoadedImage::symbol(const std::string& name) const { return ::dlsym(handle_, name.c_str()); }

}  // namespace objc

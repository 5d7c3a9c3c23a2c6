#include "platform/medialibs/LibraryLoader.h"

#include <dlfcn.h>

#include <vector>

#include "platform/base/Log.h"

namespace medialibs {

bool openLibraries(std::string_view family, std::span<const std::string> sonames,
                   std::span<const char* const> names, std::span<void*> slots) {
  std::vector<void*> handles;
  for (const auto& soname : sonames) {
    // Local: the libraries' own calls among themselves never reach a trampoline.
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = dlerror();
      base::log(base::LogLevel::kError, std::string(family) + " is not available (" +
                                            (reason ? reason : soname) + "); what needs it fails");
      return false;
    }
    handles.push_back(handle);
  }
  for (std::size_t i = 0; i < names.size() && i < slots.size(); ++i) {
    slots[i] = nullptr;
    for (void* handle : handles) {
      if ((slots[i] = dlsym(handle, names[i]))) break;
    }
    if (!slots[i]) {
      base::log(base::LogLevel::kError, std::string(family) + " is not available (no function " +
                                            names[i] + " in its libraries); what needs it fails");
      return false;
    }
  }
  return names.size() == slots.size();
}

}  // namespace medialibs

#include "platform/medialibs/LibraryLoader.h"

#include <dlfcn.h>

#include <vector>

#include "platform/base/LeakChecking.h"
#include "platform/base/Log.h"
#ifdef OMVI_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace medialibs {
namespace {

// What a library's initialisers allocate as it is opened is theirs and stays for the process (SRT,
// which FFmpeg brings, keeps one such block unreferenced): the leak checker leaves it out, rather
// than matching it against the suppressions at every exit, which starts the symbolizer.
void* openLibrary(const std::string& soname) {
#ifdef OMVI_LEAK_CHECKED
  __lsan::ScopedDisabler initialisersAreNotOurs;
#endif
  // Local: the libraries' own calls among themselves never reach a trampoline.
  return dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

bool openLibraries(std::string_view family, std::span<const std::string> sonames,
                   std::span<const char* const> names, std::span<void*> slots) {
  std::vector<void*> handles;
  for (const auto& soname : sonames) {
    void* handle = openLibrary(soname);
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

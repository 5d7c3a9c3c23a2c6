// PocketSphinx's and SphinxBase's functions as trampolines into the libraries, opened on the first
// call.
#include <feat.h>
#include <pocketsphinx.h>

#include <cstdarg>
#include <string>
#include <utility>

#include "platform/base/Log.h"
#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/PocketSphinxFunctions.h"
#include "platform/medialibs/Trampoline.h"

namespace {

enum FunctionIndex {
  OMVI_POCKETSPHINX_FUNCTIONS(OMVI_MEDIALIBS_INDEX) k_cmd_ln_init,
  kFunctionCount
};
constexpr const char* kFunctionNames[] = {
    OMVI_POCKETSPHINX_FUNCTIONS(OMVI_MEDIALIBS_NAME) "cmd_ln_init"};

void* const* loadedFunctions() {
  static void* const* const loaded = []() -> void* const* {
    static void* slots[kFunctionCount];
    // The headers name no soname; those of the Debian packages scripts/setup.sh installs.
    const std::string sonames[] = {"libpocketsphinx.so.3", "libsphinxbase.so.3"};
    return medialibs::openLibraries("PocketSphinx", sonames, kFunctionNames, slots) ? slots
                                                                                    : nullptr;
  }();
  return loaded;
}

// The most strings one cmd_ln_init call passes on, its terminating null included.
constexpr std::size_t kMaxArguments = 32;

}  // namespace

OMVI_POCKETSPHINX_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)

// A variadic call cannot be forwarded as it is: the null-terminated strings are collected and
// passed on as a fixed number of arguments, those after the last one null (the real function
// stops at the first null).
extern "C" __attribute__((visibility("hidden"))) cmd_ln_t* cmd_ln_init(cmd_ln_t* inout_cmdln,
                                                                       arg_t const* defn,
                                                                       int32 strict, ...) {
  const char* strings[kMaxArguments] = {};
  std::size_t count = 0;
  bool fits = true;
  va_list list;
  va_start(list, strict);
  for (const char* s = va_arg(list, const char*); s; s = va_arg(list, const char*)) {
    if (count + 1 == kMaxArguments) {
      fits = false;
      break;
    }
    strings[count++] = s;
  }
  va_end(list);
  if (!fits) {
    base::log(base::LogLevel::kError, "cmd_ln_init: more arguments than the shim passes on");
    return nullptr;
  }
  void* const* functions = loadedFunctions();
  if (!functions) return nullptr;
  auto* real = reinterpret_cast<decltype(&::cmd_ln_init)>(functions[k_cmd_ln_init]);
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return real(inout_cmdln, defn, strict, strings[I]...);
  }
  (std::make_index_sequence<kMaxArguments>{});
}

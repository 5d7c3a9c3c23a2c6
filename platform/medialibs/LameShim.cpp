// LAME's functions as trampolines into the library, opened on the first call.
#include <lame/lame.h>

#include <string>

#include "platform/medialibs/LameFunctions.h"
#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

namespace {

enum FunctionIndex { OMVI_LAME_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
constexpr const char* kFunctionNames[] = {OMVI_LAME_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

void* const* loadedFunctions() {
  static void* const* const loaded = []() -> void* const* {
    static void* slots[kFunctionCount];
    // lame.h names no soname; the one Debian has shipped since LAME 3.90.
    const std::string sonames[] = {"libmp3lame.so.0"};
    return medialibs::openLibraries("LAME", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  return loaded;
}

}  // namespace

OMVI_LAME_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)

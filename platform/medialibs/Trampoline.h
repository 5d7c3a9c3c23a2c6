#pragma once

// Pieces of a shim that stands for a library's functions (see LibraryLoader.h). The includer
// defines `void* const* loadedFunctions()`: the resolved functions in list order, or nullptr when
// the library cannot be loaded.

// The index of each function in the table.
#define OMVI_MEDIALIBS_INDEX(ret, name, params, args, fail) k_##name,
// Each function's name, for dlsym.
#define OMVI_MEDIALIBS_NAME(ret, name, params, args, fail) #name,
// The function itself: hidden, so that in a shared build it serves only the library it is linked
// into and never a media library's own calls.
#define OMVI_MEDIALIBS_TRAMPOLINE(ret, name, params, args, fail)          \
  extern "C" __attribute__((visibility("hidden"))) ret name params {      \
    void* const* functions = loadedFunctions();                           \
    if (!functions) return fail;                                          \
    return reinterpret_cast<decltype(&::name)>(functions[k_##name]) args; \
  }

// libtiff's functions as trampolines into the library, opened on the first TIFF image.
#include <tiffio.h>

#include <cstdarg>
#include <string>

#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

// X(return type, name, (parameters), (arguments), result when libtiff cannot be loaded)
#define OMVI_TIFF_FUNCTIONS(X)                                                                  \
  X(TIFF*, TIFFClientOpenExt,                                                                   \
    (const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read,              \
     TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,        \
     TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* options),                   \
    (name, mode, handle, read, write, seek, close, size, map, unmap, options), nullptr)         \
  X(void, TIFFClose, (TIFF * tif), (tif), )                                                     \
  X(int, TIFFVGetField, (TIFF * tif, uint32_t tag, va_list ap), (tif, tag, ap), 0)              \
  X(TIFFOpenOptions*, TIFFOpenOptionsAlloc, (), (), nullptr)                                    \
  X(void, TIFFOpenOptionsFree, (TIFFOpenOptions * options), (options), )                        \
  X(void, TIFFOpenOptionsSetErrorHandlerExtR,                                                   \
    (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data),                      \
    (options, handler, data), )                                                                 \
  X(void, TIFFOpenOptionsSetWarningHandlerExtR,                                                 \
    (TIFFOpenOptions * options, TIFFErrorHandlerExtR handler, void* data),                      \
    (options, handler, data), )                                                                 \
  X(int, TIFFRGBAImageOK, (TIFF * tif, char message[1024]), (tif, message), 0)                  \
  X(int, TIFFRGBAImageBegin, (TIFFRGBAImage * image, TIFF * tif, int stop, char message[1024]), \
    (image, tif, stop, message), 0)                                                             \
  X(int, TIFFRGBAImageGet,                                                                      \
    (TIFFRGBAImage * image, uint32_t * raster, uint32_t width, uint32_t height),                \
    (image, raster, width, height), 0)                                                          \
  X(void, TIFFRGBAImageEnd, (TIFFRGBAImage * image), (image), )

namespace {

// Enumerator n names the function whose pointer openLibraries puts in slot n, because this enum
// and kFunctionNames expand the same list in the same order.
enum FunctionIndex { OMVI_TIFF_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
constexpr const char* kFunctionNames[] = {OMVI_TIFF_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

void* const* loadedFunctions() {
  static void* const* const loaded = []() -> void* const* {
    static void* slots[kFunctionCount];
    // tiffio.h names no soname; libtiff's since 4.5.
    const std::string sonames[] = {"libtiff.so.6"};
    // Only libtiff.so.6 is tried. If it is absent or lacks a listed function, loaded stays null
    // and TIFFClientOpenExt yields null, so no TIFF handle is produced for TIFFClose or the
    // TIFFRGBAImage calls.
    return medialibs::openLibraries("libtiff", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  return loaded;
}

}  // namespace

// TIFFVGetField is one of these trampolines, so TIFFGetField below stays a plain wrapper: it loads
// nothing itself and gets TIFFVGetField's fallback of 0.
OMVI_TIFF_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)

// The variadic getter passes its arguments on as a va_list.
extern "C" __attribute__((visibility("hidden"))) int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
  va_list list;
  // va_start needs tag, the last named parameter, and the caller's output pointers travel inside
  // the va_list unchanged.
  va_start(list, tag);
  // With libtiff loaded this is the library's own getter. Without it, the trampoline returns 0,
  // libtiff's answer for a tag that is not set, and no output pointer is written.
  const int found = TIFFVGetField(tif, tag, list);
  // The result is held in found so that va_end runs before returning, as each va_start requires.
  va_end(list);
  return found;
}

// giflib's functions as trampolines into the library, opened on the first GIF read or written.
#include <gif_lib.h>

#include <string>

#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

// X(return type, name, (parameters), (arguments), result when giflib cannot be loaded)
#define OMVI_GIF_FUNCTIONS(X)                                                                    \
  X(GifFileType*, DGifOpen, (void* user, InputFunc read, int* error), (user, read, error),       \
    (error ? * error = D_GIF_ERR_OPEN_FAILED : 0, nullptr))                                      \
  X(int, DGifCloseFile, (GifFileType * gif, int* error), (gif, error), GIF_ERROR)                \
  X(int, DGifGetRecordType, (GifFileType * gif, GifRecordType * type), (gif, type), GIF_ERROR)   \
  X(int, DGifGetImageDesc, (GifFileType * gif), (gif), GIF_ERROR)                                \
  X(int, DGifGetLine, (GifFileType * gif, GifPixelType * line, int length), (gif, line, length), \
    GIF_ERROR)                                                                                   \
  X(int, DGifGetExtension, (GifFileType * gif, int* code, GifByteType** extension),              \
    (gif, code, extension), GIF_ERROR)                                                           \
  X(int, DGifGetExtensionNext, (GifFileType * gif, GifByteType * *extension), (gif, extension),  \
    GIF_ERROR)                                                                                   \
  X(int, DGifGetCode, (GifFileType * gif, int* size, GifByteType** block), (gif, size, block),   \
    GIF_ERROR)                                                                                   \
  X(int, DGifGetCodeNext, (GifFileType * gif, GifByteType * *block), (gif, block), GIF_ERROR)    \
  X(int, DGifExtensionToGCB,                                                                     \
    (const size_t length, const GifByteType* extension, GraphicsControlBlock* gcb),              \
    (length, extension, gcb), GIF_ERROR)                                                         \
  X(GifFileType*, EGifOpen, (void* user, OutputFunc write, int* error), (user, write, error),    \
    (error ? * error = E_GIF_ERR_OPEN_FAILED : 0, nullptr))                                      \
  X(int, EGifCloseFile, (GifFileType * gif, int* error), (gif, error), GIF_ERROR)                \
  X(void, EGifSetGifVersion, (GifFileType * gif, const bool gif89), (gif, gif89), )              \
  X(int, EGifPutScreenDesc,                                                                      \
    (GifFileType * gif, const int width, const int height, const int colorRes,                   \
     const int background, const ColorMapObject* colorMap),                                      \
    (gif, width, height, colorRes, background, colorMap), GIF_ERROR)                             \
  X(int, EGifPutImageDesc,                                                                       \
    (GifFileType * gif, const int left, const int top, const int width, const int height,        \
     const bool interlace, const ColorMapObject* colorMap),                                      \
    (gif, left, top, width, height, interlace, colorMap), GIF_ERROR)                             \
  X(int, EGifPutLine, (GifFileType * gif, GifPixelType * line, int length), (gif, line, length), \
    GIF_ERROR)                                                                                   \
  X(int, EGifPutExtensionLeader, (GifFileType * gif, const int code), (gif, code), GIF_ERROR)    \
  X(int, EGifPutExtensionBlock, (GifFileType * gif, const int length, const void* extension),    \
    (gif, length, extension), GIF_ERROR)                                                         \
  X(int, EGifPutExtensionTrailer, (GifFileType * gif), (gif), GIF_ERROR)                         \
  X(int, EGifPutExtension,                                                                       \
    (GifFileType * gif, const int code, const int length, const void* extension),                \
    (gif, code, length, extension), GIF_ERROR)                                                   \
  X(size_t, EGifGCBToExtension, (const GraphicsControlBlock* gcb, GifByteType* extension),       \
    (gcb, extension), 0)                                                                         \
  X(const char*, GifErrorString, (int error), (error), "giflib is not available")                \
  X(ColorMapObject*, GifMakeMapObject, (int count, const GifColorType* colors), (count, colors), \
    nullptr)                                                                                     \
  X(void, GifFreeMapObject, (ColorMapObject * map), (map), )

namespace {

// The enum and the name table are expanded from one list in one order, so each enumerator indexes
// its own name. kFunctionCount, which follows the last enumerator, sizes both the slots and the
// names.
enum FunctionIndex { OMVI_GIF_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
constexpr const char* kFunctionNames[] = {OMVI_GIF_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

// Returns the filled slot table, or nullptr when giflib could not be opened.
void* const* loadedFunctions() {
  // The lambda initialises this once, on the first call, and the language guarantees a single
  // initialisation even across threads. Because the result is a stored const, a failed open is
  // never retried and every later call takes its fallback.
  static void* const* const loaded = []() -> void* const* {
    // The table is static so it outlives the lambda and the returned pointer stays valid.
    static void* slots[kFunctionCount];
    // gif_lib.h names no soname; giflib 5's.
    const std::string sonames[] = {"libgif.so.7"};
    // Only this one soname is tried. If giflib is installed under another major it is not found,
    // and every trampoline then answers with the last field of its line.
    return medialibs::openLibraries("giflib", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  return loaded;
}

}  // namespace

// Each function in the list becomes a trampoline here, after the loadedFunctions and
// kFunctionNames it depends on. The fallbacks keep giflib's own error conventions: DGifOpen and
// EGifOpen write an open-failure code through error when it is non-null and return nullptr. The
// other calls return GIF_ERROR, EGifGCBToExtension reports 0 bytes, and GifErrorString returns
// fixed text, so callers that format giflib errors still print something.
OMVI_GIF_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)

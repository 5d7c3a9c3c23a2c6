// libzip's reading functions as trampolines into the library, opened on the first archive read.
// The header would declare the functions with default visibility, which the hidden trampolines
// may not redeclare.
#define ZIP_EXTERN
#include <zip.h>

#include <string>

#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

// X(return type, name, (parameters), (arguments), result when libzip cannot be loaded)
#define OMVI_ZIP_FUNCTIONS(X)                                                                      \
  X(zip_t*, zip_open, (const char* path, int flags, int* error), (path, flags, error),             \
    (error ? * error = ZIP_ER_INTERNAL : 0, nullptr))                                              \
  X(void, zip_discard, (zip_t * archive), (archive), )                                             \
  X(int, zip_set_default_password, (zip_t * archive, const char* password), (archive, password),   \
    -1)                                                                                            \
  X(zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags), -1)  \
  X(const char*, zip_get_name, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),           \
    (archive, index, flags), nullptr)                                                              \
  X(void, zip_stat_init, (zip_stat_t * stat), (stat), )                                            \
  X(int, zip_stat_index,                                                                           \
    (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t * stat),                   \
    (archive, index, flags, stat), -1)                                                             \
  X(int, zip_file_get_external_attributes,                                                         \
    (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t * system,                 \
     zip_uint32_t * attributes),                                                                   \
    (archive, index, flags, system, attributes), -1)                                               \
  X(zip_file_t*, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),        \
    (archive, index, flags), nullptr)                                                              \
  X(zip_int64_t, zip_fread, (zip_file_t * file, void* buffer, zip_uint64_t size),                  \
    (file, buffer, size), -1)                                                                      \
  X(int, zip_fclose, (zip_file_t * file), (file), -1)                                              \
  X(const char*, zip_file_strerror, (zip_file_t * file), (file), "libzip is not available")        \
  X(int, zip_compression_method_supported, (zip_int32_t method, int compress), (method, compress), \
    0)                                                                                             \
  X(int, zip_encryption_method_supported, (zip_uint16_t method, int encode), (method, encode), 0)  \
  X(zip_source_t*, zip_source_function_create,                                                     \
    (zip_source_callback callback, void* userdata, zip_error_t* error),                            \
    (callback, userdata, error),                                                                   \
    (error ? zip_error_set(error, ZIP_ER_INTERNAL, 0) : void(), nullptr))                          \
  X(zip_t*, zip_open_from_source, (zip_source_t * source, int flags, zip_error_t* error),          \
    (source, flags, error), (error ? zip_error_set(error, ZIP_ER_INTERNAL, 0) : void(), nullptr))  \
  X(void, zip_source_free, (zip_source_t * source), (source), )                                    \
  X(void, zip_error_init, (zip_error_t * error), (error), )                                        \
  X(void, zip_error_fini, (zip_error_t * error), (error), )                                        \
  X(void, zip_error_set, (zip_error_t * error, int zip, int system), (error, zip, system), )       \
  X(int, zip_error_code_zip, (const zip_error_t* error), (error), ZIP_ER_INTERNAL)

namespace {

// One enumerator per listed function, in list order, so k_<name> is that function's slot in the
// table and kFunctionCount is the table's size; the trampolines index the table with these.
enum FunctionIndex { OMVI_ZIP_FUNCTIONS(OMVI_MEDIALIBS_INDEX) kFunctionCount };
// The names to look up, in the same order as the enumerators, so kFunctionNames[k_X] is the name
// whose address is meant for slots[k_X].
constexpr const char* kFunctionNames[] = {OMVI_ZIP_FUNCTIONS(OMVI_MEDIALIBS_NAME)};

void* const* loadedFunctions() {
  // Runs the lambda once, on the first call from any trampoline, because a function-local static
  // is initialised only once and concurrent first callers wait for it. The result, the table or
  // nullptr, is kept for the process's life, so a missing libzip is not looked for again.
  static void* const* const loaded = []() -> void* const* {
    // Static so the table outlives the lambda and the returned pointer stays valid.
    static void* slots[kFunctionCount];
    // zip.h names no soname; libzip 1.x's.
    const std::string sonames[] = {"libzip.so.4"};
    // The filled table is used only when openLibraries reports success. Otherwise each trampoline
    // returns its listed result: zip_open stores ZIP_ER_INTERNAL through a non-null error pointer
    // and returns nullptr, counts and status calls give -1, and zip_file_strerror gives a fixed
    // message.
    return medialibs::openLibraries("libzip", sonames, kFunctionNames, slots) ? slots : nullptr;
  }();
  return loaded;
}

}  // namespace

// Expands to one hidden extern "C" definition per listed function, with zip.h's signature, so the
// program's libzip calls reach these trampolines. The void ones, such as zip_discard and
// zip_error_init, do nothing when libzip cannot be loaded.
OMVI_ZIP_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)

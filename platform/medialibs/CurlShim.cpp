// libcurl's functions as trampolines into the library, opened on the first call.
#include <curl/curl.h>

#include <cstdarg>
#include <string>

#include "platform/medialibs/CurlFunctions.h"
#include "platform/medialibs/LibraryLoader.h"
#include "platform/medialibs/Trampoline.h"

namespace {

enum FunctionIndex {
  OMVI_CURL_FUNCTIONS(OMVI_MEDIALIBS_INDEX) k_curl_easy_setopt,
  k_curl_multi_setopt,
  k_curl_easy_getinfo,
  k_curl_global_init,
  kFunctionCount
};
constexpr const char* kFunctionNames[] = {
    OMVI_CURL_FUNCTIONS(OMVI_MEDIALIBS_NAME) "curl_easy_setopt", "curl_multi_setopt",
    "curl_easy_getinfo", "curl_global_init"};

void* const* loadedFunctions() {
  static void* const* const loaded = []() -> void* const* {
    static void* slots[kFunctionCount];
    // curl.h names no soname; libcurl's since 7.16.
    const std::string sonames[] = {"libcurl.so.4"};
    if (!medialibs::openLibraries("libcurl", sonames, kFunctionNames, slots)) return nullptr;
    // Once, before any handle, while the loader holds its own lock.
    reinterpret_cast<decltype(&::curl_global_init)>(slots[k_curl_global_init])(CURL_GLOBAL_DEFAULT);
    return slots;
  }();
  return loaded;
}

// An option's number tells the kind of its argument (long, pointer, function pointer, off_t);
// each kind is read from the list as its own type and passed on as that type.
template <typename Code, typename Handle, typename Option>
Code forwardOption(std::size_t index, Handle* handle, Option option, va_list list, Code failure) {
  void* const* functions = loadedFunctions();
  if (!functions) return failure;
  using Real = Code (*)(Handle*, Option, ...);
  auto real = reinterpret_cast<Real>(functions[index]);
  switch (static_cast<int>(option) / 10000 * 10000) {
    case CURLOPTTYPE_LONG:
      return real(handle, option, va_arg(list, long));
    case CURLOPTTYPE_FUNCTIONPOINT:
      return real(handle, option, va_arg(list, void (*)()));
    case CURLOPTTYPE_OFF_T:
      return real(handle, option, va_arg(list, curl_off_t));
    default:  // object, string, list and blob pointers
      return real(handle, option, va_arg(list, void*));
  }
}

}  // namespace

OMVI_CURL_FUNCTIONS(OMVI_MEDIALIBS_TRAMPOLINE)

// curl's headers put an enum before the variadic arguments; its values fit an int, which is what
// it promotes to, so va_start is sound here.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" __attribute__((visibility("hidden"))) CURLcode curl_easy_setopt(CURL* curl,
                                                                           CURLoption option, ...) {
  va_list list;
  va_start(list, option);
  const CURLcode code = forwardOption(k_curl_easy_setopt, curl, option, list, CURLE_FAILED_INIT);
  va_end(list);
  return code;
}

extern "C" __attribute__((visibility("hidden"))) CURLMcode curl_multi_setopt(CURLM* multi_handle,
                                                                             CURLMoption option,
                                                                             ...) {
  va_list list;
  va_start(list, option);
  const CURLMcode code =
      forwardOption(k_curl_multi_setopt, multi_handle, option, list, CURLM_INTERNAL_ERROR);
  va_end(list);
  return code;
}

// Every kind of information is answered through a pointer.
extern "C" __attribute__((visibility("hidden"))) CURLcode curl_easy_getinfo(CURL* curl,
                                                                            CURLINFO info, ...) {
  va_list list;
  va_start(list, info);
  void* out = va_arg(list, void*);
  va_end(list);
  void* const* functions = loadedFunctions();
  if (!functions) return CURLE_FAILED_INIT;
  using Real = CURLcode (*)(CURL*, CURLINFO, ...);
  return reinterpret_cast<Real>(functions[k_curl_easy_getinfo])(curl, info, out);
}
